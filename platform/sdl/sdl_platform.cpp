#include "sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "busy_count.h"
#include "holders.h"
#include "typed_keys.h"
#include "x_shm_view.h"

namespace {

// Classic three-dimensional colours of a sunken edge and a picture area's
// default background.
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kHighlight = 0xFFFFFF;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xD4D0C8;
constexpr uint32_t kFace = 0xD4D0C8;

[[noreturn]] void raise_sdl(const char* what) {
  throw PlatformError(PlatformError::Kind::failure_status,
                      std::string(what) + ": " + SDL_GetError());
}

int16_t shift_state() {
  const SDL_Keymod mod = SDL_GetModState();
  return static_cast<int16_t>(((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) |
                              ((mod & KMOD_ALT) ? 4 : 0));
}

int16_t button_state(uint32_t sdl_state) {
  return static_cast<int16_t>(((sdl_state & SDL_BUTTON_LMASK) ? 1 : 0) |
                              ((sdl_state & SDL_BUTTON_RMASK) ? 2 : 0) |
                              ((sdl_state & SDL_BUTTON_MMASK) ? 4 : 0));
}

}  // namespace

SdlPlatform::SdlPlatform(const WindowDescription& description)
    : layout_(form_layout(description)) {
  // Frames go into memory a local X server can read straight from; decoding
  // runs on other threads while SDL opens the display.
  shared_memory_ = SharedPixelMemory::create(kFrameBytes * description.holders.size());
  std::shared_ptr<PixelMemory> memory = shared_memory_;
  auto decoded = std::async(std::launch::async, [&description, memory] {
    const auto sources = holder_sources(description);
    return decode_pictures(sources, 0, memory);
  });

  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
  // A double-click is two presses within 2 pixels of each other, the usual
  // desktop rule; SDL's own default of 32 would end the program on two
  // separate clicks.
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2", SDL_HINT_OVERRIDE);
  // Only a real display will do: SDL would otherwise fall back to drawing
  // off screen, and the window would silently show nowhere.
  const char* display = std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland" : "x11",
                            SDL_HINT_OVERRIDE);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string why = (display && *display) || wayland
                                ? std::string(display ? display : "") + " (" + SDL_GetError() + ")"
                                : "DISPLAY is not set";
    decoded.wait();
    throw DisplayUnavailable("cannot open a display: " + why);
  }

  try {
    holders_ = decoded.get();
    create_window(description.title);
  } catch (...) {
    // The destructor does not run for a half-built platform.
    release();
    throw;
  }
}

void SdlPlatform::release() {
  view_.reset();  // its X resources go before SDL closes the display
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_Quit();
}

void SdlPlatform::create_window(std::string_view title) {
  const std::string name(title);
  window_ = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             layout_.client_width, layout_.client_height, SDL_WINDOW_HIDDEN);
  if (!window_) raise_sdl("creating the window");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool x11 = SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11;
  if (x11) view_ = XShmView::attach(info.info.x11.display, info.info.x11.window, shared_memory_);
  if (!view_) {
    // Drawing through SDL's window surface. The surface first: building it
    // may re-create the X window, which would drop hints written before.
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) raise_sdl("getting the window surface");
    draw_picture_area();
  }
  if (x11) set_window_manager_hints(info.info.x11.display, info.info.x11.window);
}

SdlPlatform::~SdlPlatform() { release(); }

void SdlPlatform::set_window_manager_hints(Display* display, Window window) {
  // Motif hints: the window may only be moved, and is decorated with a
  // border and a title but no menu or buttons.
  enum : unsigned long { functions_flag = 1, decorations_flag = 2, func_move = 4 };
  enum : unsigned long { decor_border = 2, decor_title = 8 };
  const unsigned long hints[5] = {functions_flag | decorations_flag, func_move,
                                  decor_border | decor_title, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
}

void SdlPlatform::fill(int x, int y, int w, int h, uint32_t rgb) {
  if (view_) {
    view_->fill(x, y, w, h, rgb);
  } else {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(surface_, &r,
                 SDL_MapRGB(surface_->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
  }
}

void SdlPlatform::draw_picture_area() {
  const int w = layout_.picture_width, h = layout_.picture_height, b = layout_.border;
  fill(0, 0, layout_.client_width, layout_.client_height, kFace);
  // A sunken edge: the outer ring dark at top and left, light at bottom and
  // right; the inner ring likewise, one shade further in.
  for (int ring = 0; ring < b; ++ring) {
    const uint32_t top_left = ring == 0 ? kShadow : kDarkShadow;
    const uint32_t bottom_right = ring == 0 ? kHighlight : kLight;
    const int x0 = ring, y0 = ring, x1 = w - 1 - ring, y1 = h - 1 - ring;
    fill(x0, y0, x1 - x0, 1, top_left);
    fill(x0, y0, 1, y1 - y0, top_left);
    fill(x1, y0, 1, y1 - y0 + 1, bottom_right);
    fill(x0, y1, x1 - x0 + 1, 1, bottom_right);
  }
  picture_dirty_ = true;
  window_dirty_ = true;
}

void SdlPlatform::run(FormEvents& form) {
  form_ = &form;
  SDL_ShowWindow(window_);
  present();
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
      form.activate();
      return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      window_dirty_ = true;
      present();
    }
  }
  raise_sdl("waiting for the window to become active");
}

IPictureDisp SdlPlatform::image_picture(int number) {
  if (number < 1 || number > static_cast<int>(holders_.size())) raise_subscript_error();
  return holders_[number - 1];
}

CallStatus SdlPlatform::set_picture1_picture(const IPictureDisp& picture) {
  // Drawing with MIT-SHM takes only pictures the server can read.
  if (view_ && picture && !view_->contains(*picture)) return CallStatus::failure;
  picture1_ = picture;
  picture_dirty_ = true;
  return CallStatus::ok;
}

void SdlPlatform::do_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event);
  present();
}

void SdlPlatform::dispatch(const SDL_Event& event) {
  const int b = layout_.border;
  auto inside = [&](int x, int y) {
    return x >= b && y >= b && x < b + layout_.inside_width && y < b + layout_.visible_inside_height;
  };
  switch (event.type) {
    case SDL_TEXTINPUT: {
      for (int16_t code : key_codes_of_text(event.text.text)) form_->picture1_key_press(code);
      break;
    }
    case SDL_KEYDOWN: {
      const int code = control_key_code(event.key.keysym.sym, event.key.keysym.mod);
      if (code >= 0) {
        int16_t c = static_cast<int16_t>(code);
        form_->picture1_key_press(c);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      // Moves outside the inside reach the area only while a button pressed
      // over it is held; they are reported unclamped.
      if (inside(event.motion.x, event.motion.y) || event.motion.state != 0) {
        float x = layout_.user_x(event.motion.x - b);
        float y = layout_.user_y(event.motion.y - b);
        form_->picture1_mouse_move(button_state(event.motion.state), shift_state(), x, y);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT && inside(event.button.x, event.button.y)) {
        // SDL counts the presses of a multiple click: the even ones complete
        // a double-click.
        if (event.button.clicks % 2 == 0) {
          form_->picture1_dbl_click();
        } else {
          form_->picture1_click();
        }
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) window_dirty_ = true;
      break;
    default:
      break;  // the close request among them: the window has no close box
  }
}

void SdlPlatform::present() {
  if (!picture_dirty_ && !window_dirty_) return;
  const int b = layout_.border;
  const SDL_Rect area{b, b, layout_.inside_width, layout_.visible_inside_height};
  const Picture* pic = picture1_.get();
  const int w = pic ? std::min(pic->width, area.w) : 0, h = pic ? std::min(pic->height, area.h) : 0;
  if (view_) {
    // The server keeps no copy of the window's pixels: an exposed window is
    // drawn anew.
    if (window_dirty_) draw_picture_area();
    if (pic) view_->put(*pic, area.x, area.y, w, h);
    view_->sync();
  } else {
    if (picture_dirty_ && pic) {
      if (surface_->format->format == SDL_PIXELFORMAT_XRGB8888) {
        auto* dst = static_cast<uint8_t*>(surface_->pixels) + area.y * surface_->pitch + area.x * 4;
        for (int row = 0; row < h; ++row) {
          std::memcpy(dst + row * surface_->pitch, pic->pixels + row * pic->stride, size_t(w) * 4);
        }
      } else {
        // Any other screen format: let SDL convert.
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(pic->pixels), w, h, 32, static_cast<int>(pic->stride),
            SDL_PIXELFORMAT_XRGB8888);
        SDL_Rect to = area;
        if (!src || SDL_BlitSurface(src, nullptr, surface_, &to) != 0) raise_sdl("drawing the picture");
        SDL_FreeSurface(src);
      }
    }
    const int status = window_dirty_ ? SDL_UpdateWindowSurface(window_)
                                     : SDL_UpdateWindowSurfaceRects(window_, &area, 1);
    if (status != 0) raise_sdl("updating the window");
  }
  picture_dirty_ = window_dirty_ = false;
}

void SdlPlatform::busy_count(uint64_t passes) { ::busy_count(passes); }

CallStatus SdlPlatform::cls() {
  // The form's own drawing surface lies wholly under the picture area, so
  // there is nothing on screen to clear.
  return CallStatus::ok;
}

void SdlPlatform::end_process() {
  SDL_Quit();
  std::_Exit(0);
}
