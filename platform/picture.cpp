#include "picture.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <jpeglib.h>

#include "errors.h"

namespace {

constexpr size_t kBytesPerPixel = 4;

constexpr size_t kHugePage = size_t{2} << 20;

// Private anonymous memory on huge pages where the system has them: they cut
// the first-touch page faults, which on some virtual machines cost more than
// the decoding itself. Aligned by hand, since older kernels do not align
// large mappings to huge pages.
class PixelBlock {
 public:
  explicit PixelBlock(size_t size) : size_(size) {
    if (size_ == 0) return;
    const size_t reserved = size_ + kHugePage;
    void* p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(p, aligned - start);
    if (const size_t tail = start + reserved - (aligned + size_)) {
      munmap(reinterpret_cast<void*>(aligned + size_), tail);
    }
    data_ = reinterpret_cast<uint8_t*>(aligned);
    madvise(data_, size_, MADV_HUGEPAGE);
  }
  ~PixelBlock() {
    if (data_) munmap(data_, size_);
  }
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  uint8_t* data() const { return data_; }

 private:
  size_t size_;
  uint8_t* data_ = nullptr;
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

struct PictureDecoder::Shared {
  enum : uint8_t { pending, done, failed };

  explicit Shared(std::vector<JpegSource> s)
      : sources(std::move(s)),
        block(kFrameBytes * sources.size()),
        errors(sources.size()),
        states(new std::atomic<uint8_t>[sources.size()]) {
    pictures.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      pictures.push_back({kFrameWidth, kFrameHeight, size_t{kFrameWidth} * kBytesPerPixel,
                          block.data() + i * kFrameBytes});
      states[i].store(pending, std::memory_order_relaxed);
    }
  }

  // Decodes the next picture nobody has taken yet; false when none is left.
  bool decode_next() {
    const size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= sources.size()) return false;
    errors[i] = decode_one(sources[i].bytes, block.data() + i * kFrameBytes);
    states[i].store(errors[i].empty() ? done : failed, std::memory_order_release);
    states[i].notify_all();
    return true;
  }

  const std::vector<JpegSource> sources;
  const PixelBlock block;
  std::vector<Picture> pictures;
  std::vector<std::string> errors;  // written before the state, read after it
  std::unique_ptr<std::atomic<uint8_t>[]> states;
  std::atomic<size_t> next{0};
};

PictureDecoder::PictureDecoder(std::vector<JpegSource> sources, unsigned workers) {
  const size_t count = sources.size();
  try {
    shared_ = std::make_shared<Shared>(std::move(sources));
  } catch (const std::bad_alloc&) {
    throw PlatformError(PlatformError::Kind::out_of_memory,
                        "out of memory: decoding the " + std::to_string(count) +
                            " frames needs about " +
                            std::to_string((kFrameBytes * count + (1 << 20) - 1) >> 20) + " MiB");
  }
  workers = static_cast<unsigned>(std::min<size_t>(workers, count));
  for (unsigned w = 0; w < workers; ++w) {
    try {
      workers_.emplace_back([s = shared_.get()](std::stop_token stop) {
        // Below the caller's priority: where cores are few, the caller (the
        // thread opening the window) goes first, and it decodes whatever it
        // waits for itself.
        setpriority(PRIO_PROCESS, 0, 10);
        while (!stop.stop_requested() && s->decode_next()) {
        }
      });
    } catch (const std::system_error&) {
      break;  // the caller decodes what no worker takes
    }
  }
}

PictureDecoder::~PictureDecoder() = default;

size_t PictureDecoder::size() const { return shared_->sources.size(); }

IPictureDisp PictureDecoder::picture(size_t index) {
  Shared& s = *shared_;
  if (index >= s.sources.size()) raise_subscript_error();
  auto& state = s.states[index];
  while (state.load(std::memory_order_acquire) == Shared::pending) {
    if (!s.decode_next()) state.wait(Shared::pending, std::memory_order_acquire);
  }
  if (state.load(std::memory_order_acquire) == Shared::failed) {
    throw PlatformError(PlatformError::Kind::picture,
                        s.sources[index].name + ": " + s.errors[index]);
  }
  return IPictureDisp(shared_, &s.pictures[index]);
}

std::vector<IPictureDisp> decode_pictures(std::span<const JpegSource> sources, unsigned threads) {
  if (threads == 0) threads = usable_cores();
  PictureDecoder decoder({sources.begin(), sources.end()}, threads - 1);
  std::vector<IPictureDisp> pictures;
  pictures.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) pictures.push_back(decoder.picture(i));
  return pictures;
}

unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}
