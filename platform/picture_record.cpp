/*
 * Builds and checks the length-prefixed record that wraps a holder's JPEG bytes. Packing appends
 * the header and then the bytes. Reading checks the header's size, tag, length and count, then the
 * bounds and the JPEG's start and end markers, before it returns a view into `data` itself. Every
 * rejection goes through refuse, which raises a picture PlatformError prefixed with the holder's
 * name.
 */
#include "picture_record.h"

#include <algorithm>
#include <string>

#include "errors.h"

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void put_le32(uint32_t v, std::vector<uint8_t>& out) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

[[noreturn]] void refuse(std::string_view holder, const std::string& why) {
  throw PlatformError(PlatformError::Kind::picture,
                      std::string(holder) + ": bad picture record: " + why);
}

}  // namespace

void pack_picture_record(std::span<const uint8_t> jpeg, std::vector<uint8_t>& out) {
  const auto count = static_cast<uint32_t>(jpeg.size());
  // The length covers the tag and the count field as well, so a 1000-byte JPEG gets length 1008
  // and a 1012-byte record.
  put_le32(count + 8, out);
  out.insert(out.end(), std::begin(kPictureRecordTag), std::end(kPictureRecordTag));
  put_le32(count, out);
  out.insert(out.end(), jpeg.begin(), jpeg.end());
}

std::span<const uint8_t> read_picture_record(std::span<const uint8_t> data, std::string_view holder,
                                             size_t* size) {
  if (data.size() < kPictureRecordHeader) {
    refuse(holder, "header truncated (" + std::to_string(data.size()) + " bytes)");
  }
  const uint32_t length = le32(data.data());
  const uint32_t count = le32(data.data() + 8);
  if (!std::equal(std::begin(kPictureRecordTag), std::end(kPictureRecordTag), data.data() + 4)) {
    refuse(holder, "wrong tag");
  }
  // Widened to 64 bits so that a count near 2^32 cannot wrap when 8 is added and so match a small
  // length.
  if (uint64_t{length} != uint64_t{count} + 8) {
    refuse(holder, "length " + std::to_string(length) + " is not the count " +
                       std::to_string(count) + " plus 8");
  }
  // Compared against the bytes left rather than adding count to the header size, so nothing can
  // overflow. The subtraction cannot go below zero after the header check above.
  if (count > data.size() - kPictureRecordHeader) {
    refuse(holder, "count " + std::to_string(count) + " runs past the data (" +
                       std::to_string(data.size() - kPictureRecordHeader) + " bytes left)");
  }
  const auto jpeg = data.subspan(kPictureRecordHeader, count);
  // The count is tested first so that the four marker reads stay inside the span. Even the
  // smallest accepted JPEG holds both markers.
  if (count < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) refuse(holder, "no start-of-image marker");
  if (jpeg[count - 2] != 0xFF || jpeg[count - 1] != 0xD9) refuse(holder, "no end-of-image marker");
  if (size) *size = kPictureRecordHeader + count;
  return jpeg;
}
