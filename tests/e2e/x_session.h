#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "xvfb_server.h"

inline constexpr std::string_view kViewerTitle =
    "Zevoze DodeZivudo   RerezidadAzovovor (as DazuzaRividuZuvuro)           "
    "Use: SpaceBar + - / * mouse , .      ESC to Quit";
static_assert(kViewerTitle.size() == 120);

inline constexpr int kClientWidth = 1018;
inline constexpr int kClientHeight = 736;

// A private Xvfb server, a client connection to it, and the viewer running
// on it. Window coordinates are the viewer window's client coordinates.
class XSession {
 public:
  // `server_options` go to Xvfb after the usual ones.
  explicit XSession(const std::vector<std::string>& server_options = {});
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* display() const { return display_; }
  const std::string& display_name() const { return server_.display(); }

  void launch_viewer();
  // Waits until a viewable top-level window with the viewer's title exists.
  std::optional<Window> wait_for_window(Clock::duration timeout);
  Window window() const { return window_; }

  // 0xRRGGBB pixels of a window rectangle, row by row; empty when the
  // window can no longer be read (it has gone).
  std::vector<uint32_t> read_pixels(int x, int y, int width, int height);

  // Types the character or key of `keysym`, with Shift when the layout
  // puts it on the shifted level.
  void type(unsigned long keysym);
  // Types the key of `keysym` with Control held.
  void type_with_control(unsigned long keysym);
  void move_pointer(int x, int y);
  void click(int x, int y);
  // Presses and releases the left button where the pointer is; the server
  // takes the press `delay_ms` later than it would, by its own clock.
  void click_here(unsigned long delay_ms = 0);
  // Gives the window another size, as a window manager may, and waits
  // until the server has done it.
  void resize_window(int width, int height);

  // The viewer's wait status once it has ended.
  std::optional<int> wait_for_viewer_exit(Clock::duration timeout);

 private:
  XvfbServer server_;
  ChildProcess viewer_;
  Display* display_ = nullptr;
  Window window_ = 0;
};
