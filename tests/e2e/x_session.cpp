#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The viewer's window vanishes while tests still look at it; a request on
// a gone window must fail softly instead of ending the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

std::optional<std::string> text_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success ||
      type == None) {
    return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
  XFree(data);
  return text;
}

std::optional<Window> find_titled(Display* display, Window window, Atom wm_name) {
  const auto title = text_property(display, window, wm_name);
  if (title && *title == kViewerTitle) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      return window;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], wm_name);
  if (children) XFree(children);
  return found;
}

}  // namespace

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> environment_with(std::vector<std::string> env, const std::string& name,
                                          std::optional<std::string> value) {
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
  if (value) env.push_back(name + "=" + *value);
  return env;
}

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env, int stderr_fd, int pass_fd) {
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (stderr_fd >= 0) dup2(stderr_fd, STDERR_FILENO);
    if (pass_fd >= 0) fcntl(pass_fd, F_SETFD, 0);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  ChildProcess child;
  child.pid_ = pid;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop(SIGKILL, 0s);
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(SIGKILL, 0s); }

std::optional<int> ChildProcess::wait(Clock::duration timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return r == -1 ? std::nullopt : std::optional<int>(status);
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

void ChildProcess::stop(int signal, Clock::duration grace) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  if (signal != SIGKILL && wait(grace)) return;
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

XSession::XSession(const std::vector<std::string>& server_options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Xvfb chatters about its keymap on every start; keep its words for when
  // it fails.
  FILE* log = std::tmpfile();
  std::vector<std::string> command = {XVFB_EXE, "-displayfd", std::to_string(fds[1]), "-screen",
                                      "0",      "1280x1024x24", "-nolisten", "tcp"};
  command.insert(command.end(), server_options.begin(), server_options.end());
  server_ = ChildProcess::spawn(command, current_environment(), log ? fileno(log) : -1, fds[1]);
  close(fds[1]);

  // Xvfb writes the display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + 60s;
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    std::string why;
    if (log) {
      std::rewind(log);
      why = read_all(fileno(log));
    }
    if (log) std::fclose(log);
    throw std::runtime_error("Xvfb did not report a display: " + why);
  }
  if (log) std::fclose(log);
  char name[32];
  std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
  display_name_ = name;

  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(display_name_.c_str());
  if (!display_) throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    throw std::runtime_error("Xvfb lacks the XTEST extension");
  }
}

XSession::~XSession() {
  viewer_.stop(SIGKILL, 0s);
  if (display_) XCloseDisplay(display_);
  server_.stop(SIGTERM, 5s);
}

void XSession::launch_viewer() {
  auto env = environment_with(current_environment(), "DISPLAY", display_name_);
  env = environment_with(std::move(env), "WAYLAND_DISPLAY", std::nullopt);
  env = environment_with(std::move(env), "SDL_VIDEODRIVER", std::nullopt);
  viewer_ = ChildProcess::spawn({VIEWER_EXE}, env);
}

std::optional<Window> XSession::wait_for_window(Clock::duration timeout) {
  const Atom wm_name = XInternAtom(display_, "WM_NAME", False);
  const auto deadline = Clock::now() + timeout;
  do {
    if (auto found = find_titled(display_, DefaultRootWindow(display_), wm_name)) {
      window_ = *found;
      return found;
    }
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::vector<uint32_t> XSession::read_pixels(int x, int y, int width, int height) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF;
  for (int row = 0; row < height; ++row) {
    uint32_t* out = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    if (direct) {
      std::memcpy(out, image->data + static_cast<size_t>(row) * image->bytes_per_line,
                  static_cast<size_t>(width) * 4);
      for (int col = 0; col < width; ++col) out[col] &= 0xFFFFFF;
    } else {
      for (int col = 0; col < width; ++col) out[col] = XGetPixel(image, col, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return pixels;
}

void XSession::type(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key types keysym " + std::to_string(keysym));
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                       XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XSync(display_, False);
}

void XSession::move_pointer(int x, int y) {
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                        &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
  XSync(display_, False);
}

void XSession::click(int x, int y) {
  move_pointer(x, y);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

std::optional<int> XSession::wait_for_viewer_exit(Clock::duration timeout) {
  return viewer_.wait(timeout);
}
