#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// The pixels of the width x height rectangle at (x, y) of `window`, row by
// row, as 0xRRGGBB. Empty when the server cannot give them, e.g. because the
// window has gone; callers that may race a closing window should install an
// X error handler that returns.
std::vector<uint32_t> read_window_pixels(Display* display, Window window, int x, int y, int width,
                                         int height);
