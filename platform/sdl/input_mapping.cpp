/*
 * Turns back-end input events into Picture1 events, one call at a time, with state kept across
 * calls. Text and control keys map straight to key presses. Moves and presses go through move and
 * press, which consult pointer_away_ and captured_; crossings, presses and releases set those two
 * flags. press also keeps the run of a multiple click, which decides between Click and DblClick.
 * Window pixels are tested against the layout's inside and converted to user scale by the layout.
 */
#include "input_mapping.h"

#include <SDL_keycode.h>

#include <cstdlib>

#include "typed_keys.h"

namespace {

constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickRadius = 2;

// For example, left and middle held give 1 | 4 = 5.
int16_t button_code(Buttons b) {
  return static_cast<int16_t>((b.left ? 1 : 0) | (b.right ? 2 : 0) | (b.middle ? 4 : 0));
}

int16_t shift_code(Modifiers m) {
  return static_cast<int16_t>((m.shift ? 1 : 0) | (m.ctrl ? 2 : 0) | (m.alt ? 4 : 0));
}

// control_key_code takes SDL's own modifier mask, so the plain flags are turned back into it.
uint16_t sdl_modifiers(Modifiers m) {
  return static_cast<uint16_t>((m.shift ? KMOD_SHIFT : 0) | (m.ctrl ? KMOD_CTRL : 0) |
                               (m.alt ? KMOD_ALT : 0));
}

Buttons without(Buttons held, MouseButton released) {
  if (released == MouseButton::left) held.left = false;
  if (released == MouseButton::right) held.right = false;
  if (released == MouseButton::middle) held.middle = false;
  return held;
}

}  // namespace

// Uses the visible inside height, so inside rows that the window cuts off count as outside. With
// border 2, pixel (2,2) is inside at (0,0), but pixel (1,5) is not.
bool InputMapper::over_inside(int x, int y) const {
  const int p = x - layout_.border, q = y - layout_.border;
  return p >= 0 && q >= 0 && p < layout_.inside_width && q < layout_.visible_inside_height;
}

std::vector<FormEvent> InputMapper::map(const InputEvent& event) {
  std::vector<FormEvent> out;
  switch (event.kind) {
    case InputEvent::Kind::text:
      for (int16_t code : key_codes_of_text(event.text)) out.push_back(FormEvent::key_press(code));
      break;
    case InputEvent::Kind::key_down:
      // A negative code means the key gives no character code, and nothing is sent.
      if (const int code = control_key_code(event.key, sdl_modifiers(event.mods)); code >= 0) {
        out.push_back(FormEvent::key_press(static_cast<int16_t>(code)));
      }
      break;
    case InputEvent::Kind::pointer_move:
      move(event, out);
      break;
    case InputEvent::Kind::button_press:
      press(event, out);
      break;
    case InputEvent::Kind::button_release:
      // The held state may or may not still list the released button,
      // depending on where the back end read it.
      if (!without(event.held, event.button).any()) captured_ = false;
      break;
    case InputEvent::Kind::pointer_enter:
      pointer_away_ = false;
      break;
    case InputEvent::Kind::pointer_leave:
      pointer_away_ = true;
      break;
  }
  return out;
}

void InputMapper::move(const InputEvent& event, std::vector<FormEvent>& out) {
  // No button held means no capture, whether or not its release was seen.
  if (!event.held.any()) captured_ = false;
  // While captured, moves are reported anywhere, so the coordinates passed on may be negative or
  // lie beyond the inside.
  if (!captured_ && (pointer_away_ || !over_inside(event.x, event.y))) return;
  out.push_back(FormEvent::mouse_move(button_code(event.held), shift_code(event.mods),
                                      layout_.user_x(event.x - layout_.border),
                                      layout_.user_y(event.y - layout_.border)));
}

void InputMapper::press(const InputEvent& event, std::vector<FormEvent>& out) {
  const bool inside = over_inside(event.x, event.y);
  if (inside) {
    // A press is delivered only where the pointer is, so it is back even if
    // its crossing was not seen.
    pointer_away_ = false;
    captured_ = true;
  }
  // Resetting to 0 makes the next left press start a new run, however close it comes in time and
  // place.
  if (!inside || event.button != MouseButton::left) {
    presses_ = 0;
    return;
  }
  // Unsigned differences stay right across the clock's wrap.
  const bool continues = presses_ > 0 && event.time_ms - press_time_ < kDoubleClickMs &&
                         std::abs(event.x - press_x_) <= kDoubleClickRadius &&
                         std::abs(event.y - press_y_) <= kDoubleClickRadius;
  // Presses at 0, 300 and 600 ms on one spot count 1, 2 and 3, giving Click, DblClick and Click.
  // Each press is measured against the previous counted press, not the first.
  presses_ = continues ? presses_ + 1 : 1;
  press_time_ = event.time_ms;
  press_x_ = event.x;
  press_y_ = event.y;
  out.push_back(presses_ % 2 == 0 ? FormEvent::dbl_click() : FormEvent::click());
}
