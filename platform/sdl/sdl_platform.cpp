#include "sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "busy_count.h"
#include "holders.h"
#include "input_mapping.h"
#include "picture.h"

namespace {

// Classic three-dimensional colours of a sunken edge and a form's default
// background.
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kHighlight = 0xFFFFFF;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xD4D0C8;
constexpr uint32_t kFace = 0xD4D0C8;

[[noreturn]] void raise_sdl(const char* what) {
  throw PlatformError(PlatformError::Kind::failure_status,
                      std::string(what) + ": " + SDL_GetError());
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// Whether libwayland can find `name`: a relative name lies in
// XDG_RUNTIME_DIR, without which it only prints a complaint of its own.
bool wayland_reachable(const char* name) {
  return name && (name[0] == '/' || std::getenv("XDG_RUNTIME_DIR"));
}

// Why no display could be opened, naming what was tried.
std::string display_failure(const char* driver_asked, const char* x_display,
                            const char* wayland_display) {
  if (driver_asked) return "the video driver " + quoted(driver_asked) + " failed: " + SDL_GetError();
  std::string why = x_display && *x_display
                        ? "the X display " + quoted(x_display) + " could not be opened"
                        : std::string("DISPLAY is not set");
  if (wayland_display) {
    why += ", and the Wayland display " + quoted(wayland_display) +
           (wayland_reachable(wayland_display) ? " could not be opened"
                                                : " cannot be found: XDG_RUNTIME_DIR is not set");
  }
  return why;
}

// SDL's video subsystem, on a driver that shows a real window: SDL would
// otherwise fall back to drawing off screen, and the window would show
// nowhere.
class VideoSubsystem {
 public:
  VideoSubsystem() {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
    const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (!driver_asked) {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                              wayland_reachable(wayland_display) ? "x11,wayland" : "x11",
                              SDL_HINT_OVERRIDE);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      throw DisplayUnavailable("cannot open a display: " +
                               display_failure(driver_asked, x_display, wayland_display));
    }
  }
  ~VideoSubsystem() { SDL_Quit(); }
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;

  // Refuses a driver that shows no window, such as "dummy" or "offscreen".
  static void check_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "x11" && name != "wayland") {
      throw DisplayUnavailable("cannot open a display: the video driver " + quoted(name.c_str()) +
                               " shows no window (x11 and wayland do)");
    }
  }
};

struct WindowDestroyer {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDestroyer>;

struct SurfaceFreer {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

WindowHandle create_window(std::string_view title, const FormLayout& layout) {
  const std::string name(title);
  WindowHandle window(SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, layout.client_width,
                                       layout.client_height, SDL_WINDOW_HIDDEN));
  if (!window) raise_sdl("creating the window");
  return window;
}

// What the window manager is told beyond SDL's own hints: the window may
// only be moved, and is decorated with a border and a title but no menu or
// buttons; its size is fixed, and its place is the manager's choice (SDL
// writes the centre of the screen as a place the user asked for).
// Returns the X window on X11, else 0.
Window set_window_manager_hints(SDL_Window* sdl_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  Display* display = info.info.x11.display;
  const Window window = info.info.x11.window;

  enum : unsigned long { functions_flag = 1, decorations_flag = 2, func_move = 4 };
  enum : unsigned long { decor_border = 2, decor_title = 8 };
  const unsigned long motif[5] = {functions_flag | decorations_flag, func_move,
                                  decor_border | decor_title, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);

  XSizeHints size{};
  long supplied = 0;
  XGetWMNormalHints(display, window, &size, &supplied);
  size.flags &= ~(USPosition | PPosition);
  XSetWMNormalHints(display, window, &size);
  XFlush(display);
  return window;
}

Modifiers modifiers(uint16_t sdl_mod) {
  return {(sdl_mod & KMOD_SHIFT) != 0, (sdl_mod & KMOD_CTRL) != 0, (sdl_mod & KMOD_ALT) != 0};
}

Buttons sdl_buttons(uint32_t state) {
  return {(state & SDL_BUTTON_LMASK) != 0, (state & SDL_BUTTON_RMASK) != 0,
          (state & SDL_BUTTON_MMASK) != 0};
}

MouseButton sdl_button(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseButton::left;
    case SDL_BUTTON_MIDDLE: return MouseButton::middle;
    case SDL_BUTTON_RIGHT: return MouseButton::right;
    default: return MouseButton::none;
  }
}

// A press, release or crossing of the window as the X server reported it,
// with the server's own time; nothing for any other X event.
std::optional<InputEvent> x_pointer_event(const XEvent& x, Window window) {
  if (x.xany.window != window) return std::nullopt;
  InputEvent event;
  switch (x.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = x.xbutton;
      constexpr MouseButton by_number[] = {MouseButton::left, MouseButton::middle,
                                           MouseButton::right};
      if (b.button < Button1 || b.button > Button3) return std::nullopt;  // wheels
      event.kind = x.type == ButtonPress ? InputEvent::Kind::button_press
                                         : InputEvent::Kind::button_release;
      event.button = by_number[b.button - Button1];
      // The state is the one before the event.
      const unsigned mask = Button1Mask << (b.button - Button1);
      const unsigned held = x.type == ButtonPress ? b.state | mask : b.state & ~mask;
      event.held = {(held & Button1Mask) != 0, (held & Button3Mask) != 0,
                    (held & Button2Mask) != 0};
      event.x = b.x;
      event.y = b.y;
      event.time_ms = static_cast<uint32_t>(b.time);
      return event;
    }
    case EnterNotify:
    case LeaveNotify:
      event.kind = x.type == EnterNotify ? InputEvent::Kind::pointer_enter
                                         : InputEvent::Kind::pointer_leave;
      event.x = x.xcrossing.x;
      event.y = x.xcrossing.y;
      return event;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct SdlPlatform::Session {
  Session(const WindowDescription& description, const FormLayout& layout)
      : holders(holder_sources(description), usable_cores()),
        window((VideoSubsystem::check_driver(), create_window(description.title, layout))) {}

  PictureDecoder holders;  // first: the frames decode while SDL opens the display
  VideoSubsystem video;
  WindowHandle window;
  SDL_Surface* surface = nullptr;  // the window's own; goes with it
  unsigned long x11_window = 0;    // the X window, on X11
};

SdlPlatform::SdlPlatform(const WindowDescription& description)
    : layout_(form_layout(description)),
      session_(std::make_unique<Session>(description, layout_)) {
  // The surface before the hints: building it may re-create the X window,
  // which would drop hints written before.
  renew_surface();
  session_->x11_window = set_window_manager_hints(session_->window.get());
  // The X server's own pointer events, for their times and crossings.
  if (session_->x11_window) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

SdlPlatform::~SdlPlatform() = default;

void SdlPlatform::run(FormEvents& form) {
  form_ = &form;
  SDL_ShowWindow(session_->window.get());
  present();
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type != SDL_WINDOWEVENT) continue;
    if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
      form.activate();
      return;
    }
    on_window_event(event.window);
    present();
  }
  raise_sdl("waiting for the window to become active");
}

IPictureDisp SdlPlatform::image_picture(int number) {
  if (number < 1 || static_cast<size_t>(number) > session_->holders.size()) raise_subscript_error();
  return session_->holders.picture(static_cast<size_t>(number) - 1);
}

CallStatus SdlPlatform::set_picture1_picture(const IPictureDisp& picture) {
  // The same picture again changes no pixel, and sends nothing.
  if (picture != picture1_) picture_dirty_ = true;
  picture1_ = picture;
  return CallStatus::ok;
}

void SdlPlatform::do_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
  present();
}

void SdlPlatform::on_window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      window_dirty_ = true;  // the surface still holds every pixel
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A window manager may impose a size: SDL then drops the surface,
      // and the form is drawn anew on the next one, the picture unscaled.
      surface_stale_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::dispatch(const SDL_Event& event) {
  InputEvent input;
  switch (event.type) {
    case SDL_TEXTINPUT:
      input.kind = InputEvent::Kind::text;
      input.text = event.text.text;
      break;
    case SDL_KEYDOWN:
      input.kind = InputEvent::Kind::key_down;
      input.key = event.key.keysym.sym;
      input.mods = modifiers(event.key.keysym.mod);
      break;
    case SDL_MOUSEMOTION:
      input.kind = InputEvent::Kind::pointer_move;
      input.x = event.motion.x;
      input.y = event.motion.y;
      input.held = sdl_buttons(event.motion.state);
      input.mods = modifiers(SDL_GetModState());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // On X11 the server's own press events serve, with the server's
      // times: SDL stamps its events only when it reads them, once a pass.
      if (session_->x11_window) return;
      input.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::button_press
                                                     : InputEvent::Kind::button_release;
      input.button = sdl_button(event.button.button);
      input.x = event.button.x;
      input.y = event.button.y;
      input.held = sdl_buttons(SDL_GetMouseState(nullptr, nullptr));
      input.time_ms = event.button.timestamp;
      break;
    case SDL_SYSWMEVENT: {
      // Before SDL's own event for the same X event: a LeaveNotify comes
      // ahead of the move SDL makes up at the window's edge.
      const SDL_SysWMmsg* msg = event.syswm.msg;
      if (!session_->x11_window || msg->subsystem != SDL_SYSWM_X11) return;
      const auto x = x_pointer_event(msg->msg.x11.event, session_->x11_window);
      if (!x) return;
      // A grab taken or let go while the pointer is outside the window
      // (SDL captures the pointer after a press) reports an enter there:
      // the pointer has not come back.
      int w = 0, h = 0;
      SDL_GetWindowSize(session_->window.get(), &w, &h);
      if (x->kind == InputEvent::Kind::pointer_enter &&
          (x->x < 0 || x->y < 0 || x->x >= w || x->y >= h)) {
        return;
      }
      input = *x;
      break;
    }
    case SDL_WINDOWEVENT:
      // On X11 the server's crossings serve: SDL reports a leave only after
      // the move it makes up at the edge, and an enter for any grab.
      if (session_->x11_window) {
        on_window_event(event.window);
        return;
      }
      if (event.window.event == SDL_WINDOWEVENT_ENTER) {
        input.kind = InputEvent::Kind::pointer_enter;
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        input.kind = InputEvent::Kind::pointer_leave;
      } else {
        on_window_event(event.window);
        return;
      }
      break;
    default:
      return;  // the close request among them: the window has no close box
  }
  for (FormEvent e : input_.map(input)) {
    switch (e.kind) {
      case FormEvent::Kind::key_press: form_->picture1_key_press(e.code); break;
      case FormEvent::Kind::mouse_move: form_->picture1_mouse_move(e.button, e.shift, e.x, e.y); break;
      case FormEvent::Kind::click: form_->picture1_click(); break;
      case FormEvent::Kind::dbl_click: form_->picture1_dbl_click(); break;
    }
  }
}

void SdlPlatform::draw_form() {
  SDL_Surface* surface = session_->surface;
  auto fill = [surface](int x, int y, int w, int h, uint32_t rgb) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(surface, &r,
                 SDL_MapRGB(surface->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
  };
  const int w = layout_.picture_width, h = layout_.picture_height, b = layout_.border;
  fill(0, 0, surface->w, surface->h, kFace);
  // A sunken edge: the outer ring dark at top and left, light at bottom and
  // right; the inner ring likewise, one shade further in. Whatever lies
  // beyond the surface is cut off.
  for (int ring = 0; ring < b; ++ring) {
    const uint32_t top_left = ring == 0 ? kShadow : kDarkShadow;
    const uint32_t bottom_right = ring == 0 ? kHighlight : kLight;
    const int x0 = ring, y0 = ring, x1 = w - 1 - ring, y1 = h - 1 - ring;
    fill(x0, y0, x1 - x0, 1, top_left);
    fill(x0, y0, 1, y1 - y0, top_left);
    fill(x1, y0, 1, y1 - y0 + 1, bottom_right);
    fill(x0, y1, x1 - x0 + 1, 1, bottom_right);
  }
}

void SdlPlatform::draw_picture(const SDL_Rect& area) {
  const Picture* pic = picture1_.get();
  if (!pic) return;
  SDL_Surface* surface = session_->surface;
  const int w = std::min(pic->width, area.w), h = std::min(pic->height, area.h);
  if (surface->format->format == SDL_PIXELFORMAT_XRGB8888) {
    auto* dst = static_cast<uint8_t*>(surface->pixels) + area.y * surface->pitch + area.x * 4;
    for (int row = 0; row < h; ++row) {
      std::memcpy(dst + row * surface->pitch, pic->pixels + row * pic->stride, size_t(w) * 4);
    }
    return;
  }
  // Any other screen format: SDL converts.
  const std::unique_ptr<SDL_Surface, SurfaceFreer> source(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(pic->pixels), w, h, 32, static_cast<int>(pic->stride),
      SDL_PIXELFORMAT_XRGB8888));
  SDL_Rect to = area;
  if (!source || SDL_BlitSurface(source.get(), nullptr, surface, &to) != 0) {
    raise_sdl("drawing the picture");
  }
}

void SdlPlatform::renew_surface() {
  session_->surface = SDL_GetWindowSurface(session_->window.get());
  if (!session_->surface) raise_sdl("getting the window surface");
  surface_stale_ = false;
  draw_form();
  picture_dirty_ = window_dirty_ = true;
}

void SdlPlatform::present() {
  if (surface_stale_) renew_surface();
  Session& s = *session_;
  if (!picture_dirty_ && !window_dirty_) return;
  // The inside of the picture area, as far as the window shows it.
  const int b = layout_.border;
  const SDL_Rect area{b, b, std::max(0, std::min(layout_.inside_width, s.surface->w - b)),
                      std::max(0, std::min(layout_.inside_height, s.surface->h - b))};
  if (picture_dirty_ && area.w > 0 && area.h > 0) draw_picture(area);
  const int status = window_dirty_ ? SDL_UpdateWindowSurface(s.window.get())
                     : area.w > 0 && area.h > 0 ? SDL_UpdateWindowSurfaceRects(s.window.get(), &area, 1)
                                                : 0;
  if (status != 0) raise_sdl("updating the window");
  picture_dirty_ = window_dirty_ = false;
}

void SdlPlatform::busy_count(uint64_t passes) { ::busy_count(passes); }

CallStatus SdlPlatform::cls() {
  // The form's own drawing surface lies wholly under the picture area, so
  // there is nothing on screen to clear.
  return CallStatus::ok;
}

void SdlPlatform::end_process() {
  session_.reset();
  std::_Exit(0);
}
