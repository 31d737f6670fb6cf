/*
 * Copies a window rectangle into 0xRRGGBB words by fetching it with `XGetImage` and converting it
 * row by row, using a direct copy when the layout allows one.
 */
#include "window_pixels.h"

#include <X11/Xutil.h>

#include <cstring>

std::vector<uint32_t> read_window_pixels(Display* display, Window window, int x, int y, int width,
                                         int height) {
  std::vector<uint32_t> pixels;
  // An empty or negative size returns nothing without sending a request.
  if (width <= 0 || height <= 0) return pixels;
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // A failed request, such as one on a gone window when the error handler returns, gives an empty
  // result.
  if (!image) return pixels;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The usual 24-bit TrueColor layout copies row by row; anything else goes
  // through Xlib's own pixel reader.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF;
  for (int row = 0; row < height; ++row) {
    uint32_t* out = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    if (direct) {
      // `bytes_per_line` may include padding beyond width × 4, so each row starts at its own
      // offset.
      const size_t line = static_cast<size_t>(image->bytes_per_line);
      std::memcpy(out, image->data + static_cast<size_t>(row) * line,
                  static_cast<size_t>(width) * 4);
      // Clears the top byte, which is not part of the colour.
      for (int col = 0; col < width; ++col) out[col] &= 0xFFFFFF;
    } else {
      for (int col = 0; col < width; ++col) {
        out[col] = static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
      }
    }
  }
  XDestroyImage(image);
  return pixels;
}
