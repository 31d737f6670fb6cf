#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kViewerTitle =
    "Zevoze DodeZivudo   RerezidadAzovovor (as DazuzaRividuZuvuro)           "
    "Use: SpaceBar + - / * mouse , .      ESC to Quit";
static_assert(kViewerTitle.size() == 120);

inline constexpr int kClientWidth = 1018;
inline constexpr int kClientHeight = 736;

// The environment of this process with `name` set to `value`, or removed
// when there is no value.
std::vector<std::string> environment_with(std::vector<std::string> env, const std::string& name,
                                          std::optional<std::string> value);
std::vector<std::string> current_environment();

// A child process. Dropping it kills and reaps it; it also dies with us, so
// a test killed on timeout leaves no server or viewer behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  // `stderr_fd` replaces the child's stderr when not negative; `pass_fd` is
  // left open across exec.
  static ChildProcess spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            int stderr_fd = -1, int pass_fd = -1);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool running() const { return pid_ > 0; }
  // The wait status once the child has ended, or nothing if it still runs
  // after `timeout`.
  std::optional<int> wait(Clock::duration timeout);
  // Asks politely, then insists after `grace`.
  void stop(int signal, Clock::duration grace);

 private:
  pid_t pid_ = -1;
};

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
  const std::string& display_name() const { return display_name_; }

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
  void move_pointer(int x, int y);
  void click(int x, int y);

  // The viewer's wait status once it has ended.
  std::optional<int> wait_for_viewer_exit(Clock::duration timeout);

 private:
  ChildProcess server_;
  ChildProcess viewer_;
  std::string display_name_;
  Display* display_ = nullptr;
  Window window_ = 0;
};
