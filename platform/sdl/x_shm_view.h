#pragma once

#include <cstdint>
#include <memory>

#include "picture.h"

// X11 types, kept out of this header's users.
typedef struct _XDisplay Display;
typedef unsigned long XWindowId;

// Pixel memory in a System V shared-memory segment, which a local X server
// can read straight from: showing a picture then copies it only once, inside
// the server. The segment is marked for removal at once, so it goes with the
// process whatever way that ends.
class SharedPixelMemory final : public PixelMemory {
 public:
  // Null when the system gives no such segment.
  static std::shared_ptr<SharedPixelMemory> create(size_t bytes);
  ~SharedPixelMemory() override;
  SharedPixelMemory(const SharedPixelMemory&) = delete;
  SharedPixelMemory& operator=(const SharedPixelMemory&) = delete;

  uint8_t* data() override { return data_; }
  size_t size() const override { return size_; }
  int id() const { return id_; }

 private:
  SharedPixelMemory(int id, uint8_t* data, size_t size) : id_(id), data_(data), size_(size) {}
  int id_;
  uint8_t* data_;
  size_t size_;
};

// Draws into one X window: flat rectangles, and pictures put straight from
// shared pixel memory with MIT-SHM.
class XShmView {
 public:
  // Null when the server cannot read the memory this way: a remote display,
  // no MIT-SHM, or a window whose pixels are not 32-bit XRGB.
  static std::unique_ptr<XShmView> attach(Display* display, XWindowId window,
                                          std::shared_ptr<SharedPixelMemory> memory);
  ~XShmView();
  XShmView(const XShmView&) = delete;
  XShmView& operator=(const XShmView&) = delete;

  void fill(int x, int y, int width, int height, uint32_t rgb);
  // Whether `picture` lies in the shared memory, as put() needs.
  bool contains(const Picture& picture) const;
  // Puts the top-left width x height pixels of `picture`, which must lie in
  // the shared memory, at (x, y).
  void put(const Picture& picture, int x, int y, int width, int height);
  // Waits until the server has drawn everything asked of it.
  void sync();

 private:
  struct State;
  explicit XShmView(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
