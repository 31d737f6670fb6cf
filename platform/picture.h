#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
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

// Decodes pictures into one block of private memory on worker threads, in
// the order of their index, and hands each one out once it is complete: the
// first can be shown while the others are still being decoded.
class PictureDecoder {
 public:
  // Starts decoding at once on `workers` threads of lower priority than the
  // caller's (none: the caller decodes each picture as it asks for it).
  // Each picture must be exactly kFrameWidth x kFrameHeight. Raises a
  // PlatformError when the memory for all of them cannot be had; a worker
  // that cannot start only means fewer workers.
  PictureDecoder(std::vector<JpegSource> sources, unsigned workers);
  // Stops the workers after the pictures they are decoding.
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  size_t size() const;
  // Picture `index`, complete. While it is not, the calling thread decodes
  // the next pending pictures itself, then waits. Any decoding problem,
  // warnings included, raises a PlatformError naming the source ("Image7:
  // ..."), so no half picture is ever handed out.
  IPictureDisp picture(size_t index);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::vector<std::jthread> workers_;  // last, so they stop first
};

// Decodes every source, in parallel on `threads` threads, the caller's
// included (0: all cores). Raises the error of the first failing source.
std::vector<IPictureDisp> decode_pictures(std::span<const JpegSource> sources,
                                          unsigned threads = 0);

// The cores this process may run on, at least 1.
unsigned usable_cores();
