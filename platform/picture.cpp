#include "picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include <jpeglib.h>

#include "errors.h"

namespace {

constexpr size_t kBytesPerPixel = 4;

class PrivatePixelMemory final : public PixelMemory {
 public:
  explicit PrivatePixelMemory(size_t size) : size_(size) {
    if (size_ == 0) return;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, size_, MADV_HUGEPAGE);
    data_ = static_cast<uint8_t*>(p);
  }
  ~PrivatePixelMemory() override {
    if (data_) munmap(data_, size_);
  }
  PrivatePixelMemory(const PrivatePixelMemory&) = delete;
  PrivatePixelMemory& operator=(const PrivatePixelMemory&) = delete;
  uint8_t* data() override { return data_; }
  size_t size() const override { return size_; }

 private:
  size_t size_;
  uint8_t* data_ = nullptr;
};

struct Owned {
  std::shared_ptr<PixelMemory> memory;
  Picture picture;
};

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A warning means damaged data that the decoder would paper over.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0) on_error(cinfo);
}

// Decodes one JPEG into `out` (kFrameBytes, stride kFrameWidth * 4). Returns
// an empty string on success, else what went wrong. Kept free of C++ objects
// with destructors, since the decoder's errors leave it by longjmp.
std::string decode_one(std::span<const uint8_t> bytes, uint8_t* out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  err.message[0] = '\0';
  char failure[JMSG_LENGTH_MAX + 64];
  failure[0] = '\0';
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width != kFrameWidth || cinfo.image_height != kFrameHeight) {
    std::snprintf(failure, sizeof failure, "picture is %u x %u, expected %d x %d",
                  cinfo.image_width, cinfo.image_height, kFrameWidth, kFrameHeight);
    jpeg_destroy_decompress(&cinfo);
    return failure;
  }
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t{kFrameWidth} * kBytesPerPixel;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
    const JDIMENSION want = std::min<JDIMENSION>(std::min<JDIMENSION>(16, left), cinfo.rec_outbuf_height);
    for (JDIMENSION i = 0; i < want; ++i) rows[i] = out + (cinfo.output_scanline + i) * stride;
    jpeg_read_scanlines(&cinfo, rows, want);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return {};
}

}  // namespace

std::shared_ptr<PixelMemory> private_pixel_memory(size_t bytes) {
  return std::make_shared<PrivatePixelMemory>(bytes);
}

std::vector<IPictureDisp> decode_pictures(std::span<const JpegSource> sources, unsigned threads,
                                          std::shared_ptr<PixelMemory> memory) {
  if (!memory) memory = private_pixel_memory(kFrameBytes * sources.size());
  if (memory->size() < kFrameBytes * sources.size()) throw std::bad_alloc();
  uint8_t* const pixels = memory->data();
  std::vector<std::string> errors(sources.size());

  // Workers take the next picture from a shared counter, which keeps all
  // cores busy to the end whatever each picture costs.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < sources.size();) {
      errors[i] = decode_one(sources[i].bytes, pixels + i * kFrameBytes);
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, sources.size()));
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  pool.clear();

  for (size_t i = 0; i < sources.size(); ++i) {
    if (!errors[i].empty()) {
      throw PlatformError(PlatformError::Kind::picture, sources[i].name + ": " + errors[i]);
    }
  }
  std::vector<IPictureDisp> pictures;
  pictures.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    auto owned = std::make_shared<Owned>();
    owned->memory = memory;
    owned->picture = {kFrameWidth, kFrameHeight, size_t{kFrameWidth} * kBytesPerPixel,
                      pixels + i * kFrameBytes};
    pictures.emplace_back(owned, &owned->picture);
  }
  return pictures;
}
