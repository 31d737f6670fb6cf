#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "errors.h"
#include "holders.h"
#include "picture.h"

// The input stands for a window description's packed records of two holders;
// reading and decoding them must end in pictures or a PlatformError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view names[] = {"Image2", "Image1"};
  WindowDescription description;
  description.holders = names;
  description.holder_records = {data, size};
  try {
    const auto sources = holder_sources(description);
    decode_pictures(sources, 1);
  } catch (const PlatformError&) {
  }
  return 0;
}
