/*
 * Tests the packed records that carry the holders' JPEG pictures. A record is a 12-byte header
 * (little-endian length, tag and count, with length equal to count + 8) followed by count picture
 * bytes. pack_picture_record appends a record. read_picture_record reads one, reports its size and
 * throws a PlatformError whose message starts with the holder name. holder_sources matches a
 * description's holder names to its records, and decode_pictures turns those into Pictures. The
 * tests compare against the frame files, round-trip packing, pin the layout, list refused records
 * and name lists, and apply seeded random damage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "errors.h"
#include "form1_description.h"
#include "frame_files.h"
#include "holders.h"
#include "picture_record.h"
#include "test_jpeg.h"

namespace {

// File i holds holder Image(i+1)'s picture, as the first test checks.
std::filesystem::path frame_path(int i) { return frame_file(FRAMES_DIR, i); }

TEST(HolderRecords, BuiltInRecordsGiveBackTheFramesByteForByte) {
  const auto sources = holder_sources(form1_description());
  // Sources come back ordered Image1 to Image24.
  ASSERT_EQ(sources.size(), 24u);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(sources[i].name, "Image" + std::to_string(i + 1));
    const auto file = read_file(frame_path(i));
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::equal(sources[i].bytes.begin(), sources[i].bytes.end(), file.begin(), file.end()))
        << i;
  }
}

TEST(HolderRecords, PackingThenReadingRoundTrips) {
  std::vector<std::vector<uint8_t>> jpegs;
  std::vector<uint8_t> packed;
  for (int i = 0; i < 24; ++i) {
    jpegs.push_back(read_file(frame_path(i)));
    pack_picture_record(jpegs.back(), packed);
  }
  // rest advances by each record's reported size. It must end empty, so the sizes cover the header
  // and the data exactly.
  std::span<const uint8_t> rest = packed;
  for (int i = 0; i < 24; ++i) {
    size_t size = 0;
    const auto jpeg = read_picture_record(rest, "Image" + std::to_string(i + 1), &size);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), jpegs[i].begin(), jpegs[i].end()));
    EXPECT_EQ(size, jpegs[i].size() + 12);
    rest = rest.subspan(size);
  }
  EXPECT_TRUE(rest.empty());
}

std::vector<uint8_t> record(std::vector<uint8_t> jpeg) {
  std::vector<uint8_t> out;
  pack_picture_record(jpeg, out);
  return out;
}

// Writes v least significant byte first, the byte order of the header fields.
void put_le32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The layout byte for byte, written out here rather than taken from the
// reader's own constants: a change to the tag or the byte order must fail.
TEST(HolderRecords, ARecordStartsWithLengthTagAndCount) {
  // Count 0x123 (291) bytes with the start-of-image marker first and the end-of-image marker last.
  // The length field is then 291 + 8 = 299, or 0x12B.
  std::vector<uint8_t> jpeg(0x123, 0x55);
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  jpeg[0x121] = 0xFF;
  jpeg[0x122] = 0xD9;
  const std::vector<uint8_t> header = {0x2B, 0x01, 0x00, 0x00,   // length: count + 8
                                       0x6C, 0x74, 0x00, 0x00,   // tag
                                       0x23, 0x01, 0x00, 0x00};  // count
  const auto packed = record(jpeg);
  ASSERT_EQ(packed.size(), header.size() + jpeg.size());
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 12), header);

  std::vector<uint8_t> by_hand = header;
  by_hand.insert(by_hand.end(), jpeg.begin(), jpeg.end());
  size_t size = 0;
  const auto read = read_picture_record(by_hand, "Image1", &size);
  EXPECT_EQ(size, by_hand.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), jpeg.begin(), jpeg.end()));
}

TEST(HolderRecords, BrokenRecordsAreRefusedWithTheHolderName) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9};
  const auto good = record(jpeg);
  // 12 header bytes plus 8 picture bytes.
  ASSERT_EQ(good.size(), 20u);
  EXPECT_NO_THROW(read_picture_record(good, "Image3"));

  auto with = [&](auto change) {
    auto r = good;
    change(r);
    return r;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // In good, bytes 0–3 are the length, 4–7 the tag and 8–11 the count; 13 is the second byte of
  // the start marker and 19 the last byte of the end marker. Where the count changes, the length
  // is changed with it (9 + 8 = 17, 0xFFFFFFF0 + 8 = 0xFFFFFFF8). That way only the bounds check
  // can refuse.
  const Case cases[] = {
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
      {"nothing at all", {}},
      {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"wrong tag", with([](auto& r) { r[5] = 0x75; })},
      {"length not count + 8", with([](auto& r) { put_le32(r, 0, 17); })},
      {"count larger than the data", with([](auto& r) { put_le32(r, 8, 9); put_le32(r, 0, 17); })},
      {"huge count", with([](auto& r) { put_le32(r, 8, 0xFFFFFFF0); put_le32(r, 0, 0xFFFFFFF8); })},
      {"no start-of-image", with([](auto& r) { r[13] = 0xD7; })},
      {"no end-of-image", with([](auto& r) { r[19] = 0xD8; })},
      {"too short for the markers", record({0xFF, 0xD9})},
  };
  for (const auto& c : cases) {
    try {
      read_picture_record(c.bytes, "Image3");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PlatformError& e) {
      // rfind from position 0 returning 0 means the message starts with that prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Image3: bad picture record", 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST(HolderRecords, TheDescriptionMustListEachHolderOnceWithOneRecordEach) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  // Two records of the same four-byte picture; two_and_more has one stray byte after them.
  std::vector<uint8_t> two;
  pack_picture_record(jpeg, two);
  pack_picture_record(jpeg, two);
  std::vector<uint8_t> two_and_more = two;
  two_and_more.push_back(0);

  struct Case {
    const char* what;
    std::vector<std::string_view> names;
    std::span<const uint8_t> records;
    bool ok;
  };
  const Case cases[] = {
      {"in any order", {"Image2", "Image1"}, two, true},
      {"listed twice", {"Image1", "Image1"}, two, false},
      {"unknown holder", {"Image1", "Image3"}, two, false},
      {"not an image", {"Image1", "Picture1"}, two, false},
      {"bytes after the last record", {"Image1", "Image2"}, two_and_more, false},
      {"a record missing", {"Image1", "Image2", "Image3"}, two, false},
  };
  for (const auto& c : cases) {
    WindowDescription d;
    d.holders = c.names;
    d.holder_records = c.records;
    if (c.ok) {
      const auto sources = holder_sources(d);
      ASSERT_EQ(sources.size(), 2u);
      // Listing Image2 before Image1 still yields Image1 first.
      EXPECT_EQ(sources[0].name, "Image1");
    } else {
      EXPECT_THROW(holder_sources(d), PlatformError) << c.what;
    }
  }
}

// Random damage to the records and their pictures. Both pictures have the
// right size, so damage is the only reason to refuse one: every round either
// refuses, naming a holder whose bytes were damaged, or gives both pictures,
// those of undamaged holders exactly as before. The sanitizer build watches
// for reads past the data.
TEST(HolderRecords, RandomDamageIsRefusedCleanly) {
  // The file frame and the drawn picture have the same size, so a decoded picture of any other
  // size shows damage.
  const auto frame = read_file(frame_path(0));
  const auto drawn = encode_test_jpeg(kFrameWidth, kFrameHeight, [](int x, int y) {
    return uint32_t((x * 3 + y) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF) << 8 | uint32_t(y & 0xFF);
  });
  std::vector<uint8_t> packed;
  pack_picture_record(frame, packed);
  // Offset where the second record begins.
  const size_t second = packed.size();
  pack_picture_record(drawn, packed);
  const std::string names[] = {"Image1", "Image2"};
  const std::vector<std::string_view> holders = {names[0], names[1]};
  // Maps a byte offset to the holder owning it. in_header is true within the first
  // kPictureRecordHeader bytes of either record.
  auto holder_at = [&](size_t at) { return at < second ? 0 : 1; };
  auto in_header = [&](size_t at) {
    return at < kPictureRecordHeader || (at >= second && at < second + kPictureRecordHeader);
  };

  WindowDescription clean;
  clean.holders = holders;
  clean.holder_records = packed;
  const auto originals = decode_pictures(holder_sources(clean));

  // A fixed seed makes the 300 rounds the same on every run.
  std::mt19937 rng(2024);
  int refused = 0, decoded = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = packed;
    // Kinds rotate by round. Kind 1 falls on rounds 1, 4, 7 and so on, so round % 2 alternates
    // which record's header is hit.
    const int kind = round % 3;
    if (kind == 0) {  // a few bytes anywhere
      for (int i = 0; i < 1 + round % 4; ++i) {
        damaged[std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng)] =
            static_cast<uint8_t>(rng());
      }
    } else if (kind == 1) {  // a header field
      const size_t start = round % 2 ? second : 0;
      damaged[start + std::uniform_int_distribution<size_t>(0, 11)(rng)] = static_cast<uint8_t>(rng());
    } else {  // cut short
      // The new size is always below the full size, so at least one byte is cut.
      damaged.resize(std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng));
    }
    bool hit[2] = {false, false};
    bool must_refuse = damaged.size() < packed.size();  // a header or a count no longer fits
    for (size_t i = 0; i < packed.size(); ++i) {
      // A random byte equal to the original is not damage and marks nothing.
      if (i < damaged.size() && damaged[i] == packed[i]) continue;
      hit[holder_at(i)] = true;
      must_refuse = must_refuse || in_header(i);
    }

    SCOPED_TRACE("round " + std::to_string(round));
    // A private copy, so a read past its end is a read past the data.
    auto heap = std::make_unique<uint8_t[]>(damaged.size());
    std::copy(damaged.begin(), damaged.end(), heap.get());
    WindowDescription d;
    d.holders = holders;
    d.holder_records = {heap.get(), damaged.size()};
    try {
      const auto pictures = decode_pictures(holder_sources(d));
      ++decoded;
      EXPECT_FALSE(must_refuse) << "a damaged header or a cut record was accepted";
      ASSERT_EQ(pictures.size(), 2u);
      for (int h = 0; h < 2; ++h) {
        const Picture& got = *pictures[h];
        ASSERT_EQ(got.width, kFrameWidth);
        ASSERT_EQ(got.height, kFrameHeight);
        // A damaged holder's pixels may differ, so only its size is checked.
        if (hit[h]) continue;
        const Picture& want = *originals[h];
        EXPECT_EQ(std::memcmp(got.pixels, want.pixels, want.stride * kFrameHeight), 0)
            << names[h] << " was not damaged but decoded differently";
      }
    } catch (const PlatformError& e) {
      ++refused;
      const std::string message = e.what();
      bool names_a_damaged_holder = false;
      for (int h = 0; h < 2; ++h) {
        // The message must begin with the name of a holder that was actually damaged.
        names_a_damaged_holder |= hit[h] && message.rfind(names[h] + ": ", 0) == 0;
      }
      EXPECT_TRUE(names_a_damaged_holder) << message;
    }
  }
  // Both outcomes happen, or the rounds did not test what they claim.
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace
