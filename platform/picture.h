#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A decoded picture, immutable once built. Pixels are 32-bit XRGB stored as
// B, G, R, X bytes: the window surface's own format, so showing a picture
// never converts it.
struct Picture {
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes from one row to the next
  const uint8_t* pixels = nullptr;

  uint32_t pixel(int x, int y) const {
    const uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16;
  }
};

// A shared reference to a decoded picture.
using IPictureDisp = std::shared_ptr<const Picture>;

struct JpegSource {
  std::string name;  // the holder's name, for error messages
  std::span<const uint8_t> bytes;
};

inline constexpr int kFrameWidth = 1024;
inline constexpr int kFrameHeight = 768;
inline constexpr size_t kFrameBytes = size_t{kFrameWidth} * kFrameHeight * 4;

// Memory that decoded pictures live in, kFrameBytes each, back to back.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  virtual uint8_t* data() = 0;
  virtual size_t size() const = 0;
};

// Private anonymous memory, on huge pages where the system has them: they
// cut the first-touch page faults that dominate start-up.
std::shared_ptr<PixelMemory> private_pixel_memory(size_t bytes);

// Decodes every source into `memory` (or into new private memory), in
// parallel on all cores. Each picture must be exactly kFrameWidth x
// kFrameHeight; any decoding problem, warnings included, raises a
// PlatformError naming the first failing source ("Image7: ..."), so no half
// picture ever exists.
std::vector<IPictureDisp> decode_pictures(std::span<const JpegSource> sources,
                                          unsigned threads = 0,
                                          std::shared_ptr<PixelMemory> memory = nullptr);
