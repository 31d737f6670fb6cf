/*
 * Starts a private Xvfb, launches the viewer against it with a cleaned environment, finds the
 * viewer's window by its title and then drives that window with XTEST key, pointer and button
 * events. `wait_for_window` has to succeed before `read_pixels`, `type`, `move_pointer`, `click`
 * or `resize_window` are used, because each of them acts on `window_`, which stays 0 until then.
 * Every input method ends with `XSync`, so the server has taken the events before the call
 * returns. The destructor kills the viewer and closes the connection; the member `server_` is
 * destroyed after that, so the viewer always ends before its server does.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "window_pixels.h"

namespace {

using namespace std::chrono_literals;

// The viewer's window vanishes while tests still look at it; a request on
// a gone window must fail softly instead of ending the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Reads up to 1024 four-byte units of a property as text. Returns nothing when the request fails
// or the window lacks the property, and returns an empty string when the format is not 8.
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

// Depth-first search through `XQueryTree` children that returns the first viewable window whose
// WM_NAME equals `kViewerTitle`. A titled window that is not viewable is not returned, but its
// children are still searched.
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
  // A window that vanished mid-search fails here, since the error handler returns, and only this
  // branch comes back empty.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], wm_name);
  if (children) XFree(children);
  return found;
}

}  // namespace

XSession::XSession(const std::vector<std::string>& server_options)
    : server_(server_options) {
  // The handler is process-wide and is set before connecting, so it covers every request this
  // connection makes.
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(server_.display().c_str());
  if (!display_) throw std::runtime_error("cannot connect to Xvfb on " + server_.display());
  int event_base, error_base, major, minor;
  // Without XTEST none of the input methods could work, so the session refuses to start.
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    throw std::runtime_error("Xvfb lacks the XTEST extension");
  }
}

XSession::~XSession() {
  // A zero grace period with SIGKILL reaps the viewer at once; its status is of no use here.
  viewer_.stop(SIGKILL, 0s);
  if (display_) XCloseDisplay(display_);
}

void XSession::launch_viewer() {
  auto env = environment_with(current_environment(), "DISPLAY", server_.display());
  // With WAYLAND_DISPLAY and SDL_VIDEODRIVER removed, the viewer cannot be steered by the
  // environment to any display other than the private server named in DISPLAY.
  env = environment_with(std::move(env), "WAYLAND_DISPLAY", std::nullopt);
  env = environment_with(std::move(env), "SDL_VIDEODRIVER", std::nullopt);
  viewer_ = ChildProcess::spawn({VIEWER_EXE}, env);
}

std::optional<Window> XSession::wait_for_window(Clock::duration timeout) {
  const Atom wm_name = XInternAtom(display_, "WM_NAME", False);
  const auto deadline = Clock::now() + timeout;
  // The do-while searches at least once even with a zero timeout, then repeats every 20 ms until
  // the deadline.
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
  return read_window_pixels(display_, window_, x, y, width, height);
}

void XSession::type(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key types keysym " + std::to_string(keysym));
  // Shift is needed when the keysym sits on level 1 but not level 0 of the key's first group, as
  // '+' does where it shares a key with '='.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                       XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  // Waits until the server has processed the fake events, so the viewer can already see them when
  // this returns.
  XSync(display_, False);
}

void XSession::type_with_control(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key types keysym " + std::to_string(keysym));
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XTestFakeKeyEvent(display_, control, False, CurrentTime);
  XSync(display_, False);
}

void XSession::move_pointer(int x, int y) {
  int root_x = 0, root_y = 0;
  Window child;
  // XTestFakeMotionEvent takes screen coordinates, so the window-relative point is first converted
  // to root coordinates.
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                        &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
  XSync(display_, False);
}

void XSession::click(int x, int y) {
  move_pointer(x, y);
  click_here();
}

void XSession::click_here(unsigned long delay_ms) {
  // XTest takes `delay_ms` as a delay before the press; the release follows with no delay.
  XTestFakeButtonEvent(display_, Button1, True, delay_ms);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

void XSession::resize_window(int width, int height) {
  // Only the server's handling of the resize is awaited; the viewer's redraw is not.
  XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

std::optional<int> XSession::wait_for_viewer_exit(Clock::duration timeout) {
  return viewer_.wait(timeout);
}
