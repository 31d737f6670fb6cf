/*
 * Checks that a window's listed holder names are exactly Image1 to ImageN, each once, then cuts
 * its record bytes into one JPEG source per holder, in number order, rejecting leftover bytes.
 */
#include "holders.h"

#include <charconv>
#include <string>

#include "errors.h"
#include "picture_record.h"

namespace {

// Gives 0 for any name that is not "Image" followed by digits only: "Image", "Image7x" and
// "image7" all give 0.
int holder_number(std::string_view name) {
  constexpr std::string_view prefix = "Image";
  if (name.substr(0, prefix.size()) != prefix) return 0;
  int number = 0;
  const auto digits = name.substr(prefix.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return ec == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

}  // namespace

std::vector<JpegSource> holder_sources(const WindowDescription& d) {
  // One slot more than the holder count, so a holder's number indexes its slot directly.
  std::vector<bool> listed(d.holders.size() + 1, false);
  for (auto name : d.holders) {
    const int number = holder_number(name);
    // With 24 holders, "Image25", "Image0" or a second "Image3" all throw.
    if (number < 1 || number > static_cast<int>(d.holders.size()) || listed[number]) {
      throw PlatformError(PlatformError::Kind::picture,
                          std::string(name) + ": not a holder of this window");
    }
    listed[number] = true;
  }
  std::vector<JpegSource> sources;
  auto rest = d.holder_records;
  for (size_t i = 1; i <= d.holders.size(); ++i) {
    std::string name = "Image" + std::to_string(i);
    size_t size = 0;
    const auto jpeg = read_picture_record(rest, name, &size);
    // Records lie back to back: each read reports its record's size, and the rest starts right
    // after it.
    rest = rest.subspan(size);
    sources.push_back({std::move(name), jpeg});
  }
  if (!rest.empty()) {
    throw PlatformError(PlatformError::Kind::picture,
                        std::to_string(rest.size()) + " bytes follow the last picture record");
  }
  return sources;
}

