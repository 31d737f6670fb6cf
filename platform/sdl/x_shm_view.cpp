/*
 * Puts pictures held in a System V shared-memory segment into one X window through MIT-SHM.
 * SharedPixelMemory::create makes, maps and at once marks the segment for removal.
 * XShmView::attach checks that the window's pixel format matches, wraps the whole segment in one
 * tall XImage kFrameWidth pixels wide, and has the server attach the segment, catching its refusal
 * with a temporary error handler. put sends a picture's rows by their offset into the segment, and
 * sync waits for the server. State owns every X resource, so an early return from attach releases
 * whatever had already been made.
 */
#include "x_shm_view.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

std::shared_ptr<SharedPixelMemory> SharedPixelMemory::create(size_t bytes) {
  // IPC_PRIVATE makes a fresh segment on each call, which only its owner can read and write.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* p = shmat(id, nullptr, 0);
  // Linux lets the server attach a segment already marked for removal.
  shmctl(id, IPC_RMID, nullptr);
  // shmat reports failure as (void*)-1, not as null; the segment is already marked for removal, so
  // with nothing attached it is freed at once.
  if (p == reinterpret_cast<void*>(-1)) return nullptr;
  return std::shared_ptr<SharedPixelMemory>(new SharedPixelMemory(id, static_cast<uint8_t*>(p), bytes));
}

// Once the last mapping is detached, the marked segment is freed.
SharedPixelMemory::~SharedPixelMemory() { shmdt(data_); }

// attach fills these members in order, and the destructor frees only what was made: it detaches
// the segment if attached, then destroys the image, then frees the GC.
struct XShmView::State {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  std::shared_ptr<SharedPixelMemory> memory;
  bool attached = false;

  ~State() {
    if (attached) XShmDetach(display, &segment);
    if (image) {
      image->data = nullptr;  // the memory is not the image's to free
      XDestroyImage(image);
    }
    if (gc) XFreeGC(display, gc);
  }
};

namespace {

// Set only by note_attach_error, and read only around the single XShmAttach call in attach while
// that handler is installed.
bool attach_failed = false;

// Stands in for the default handler during the attach, so a refused attach is only noted in
// attach_failed.
int note_attach_error(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

}  // namespace

std::unique_ptr<XShmView> XShmView::attach(Display* display, XWindowId window,
                                           std::shared_ptr<SharedPixelMemory> memory) {
  if (!display || !memory || !XShmQueryExtension(display)) return nullptr;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return nullptr;
  const Visual* visual = attributes.visual;
  // Only a 24-bit visual with red, green and blue in the high, middle and low bytes matches the
  // XRGB bytes that put() sends unchanged.
  if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    return nullptr;
  }

  auto state = std::make_unique<State>();
  state->display = display;
  state->window = window;
  state->memory = memory;
  state->segment.shmid = memory->id();
  state->segment.shmaddr = reinterpret_cast<char*>(memory->data());
  state->segment.readOnly = True;
  // One tall image over the whole memory; a picture is a band of its rows.
  const auto rows = static_cast<unsigned>(memory->size() / (size_t{kFrameWidth} * 4));
  state->image = XShmCreateImage(display, attributes.visual, 24, ZPixmap, state->segment.shmaddr,
                                 &state->segment, kFrameWidth, rows);
  // The image must address the memory exactly as a Picture does: 32 bits per pixel, rows
  // kFrameWidth * 4 bytes apart, little-endian. Otherwise bands would be misread.
  if (!state->image || state->image->bits_per_pixel != 32 ||
      state->image->bytes_per_line != kFrameWidth * 4 || state->image->byte_order != LSBFirst) {
    return nullptr;
  }

  // A remote server fails to attach; that error is ours to catch.
  XSync(display, False);
  // The sync above already delivered errors from earlier requests, so once the flag is set it can
  // only come from this attach.
  attach_failed = false;
  const auto previous = XSetErrorHandler(note_attach_error);
  const bool sent = XShmAttach(display, &state->segment);
  // Waits for the server's reply, so an attach error is handled before the previous handler is put
  // back.
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!sent || attach_failed) return nullptr;
  // From here on, the State destructor detaches the segment if any later step fails.
  state->attached = true;

  state->gc = XCreateGC(display, window, 0, nullptr);
  if (!state->gc) return nullptr;
  return std::unique_ptr<XShmView>(new XShmView(std::move(state)));
}

XShmView::XShmView(std::unique_ptr<State> state) : state_(std::move(state)) {}

XShmView::~XShmView() = default;

void XShmView::fill(int x, int y, int width, int height, uint32_t rgb) {
  XSetForeground(state_->display, state_->gc, rgb);
  XFillRectangle(state_->display, state_->window, state_->gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

bool XShmView::contains(const Picture& picture) const {
  const uint8_t* begin = state_->memory->data();
  // A picture qualifies only if its rows lie exactly kFrameWidth * 4 bytes apart and all its rows
  // fall inside the segment. That way put() can treat it as a band of the one image.
  return picture.pixels >= begin && picture.stride == size_t{kFrameWidth} * 4 &&
         picture.pixels + picture.stride * static_cast<size_t>(picture.height) <=
             begin + state_->memory->size();
}

void XShmView::put(const Picture& picture, int x, int y, int width, int height) {
  // The band's first image row is the picture's byte offset divided by one row's bytes. The source
  // x passed below is 0, so only the left width columns are sent.
  const auto offset = static_cast<size_t>(picture.pixels - state_->memory->data());
  const int first_row = static_cast<int>(offset / (size_t{kFrameWidth} * 4));
  // False asks the server for no completion event; callers that need to wait use sync() instead.
  XShmPutImage(state_->display, state_->window, state_->gc, state_->image, 0, first_row, x, y,
               static_cast<unsigned>(width), static_cast<unsigned>(height), False);
}

void XShmView::sync() { XSync(state_->display, False); }
