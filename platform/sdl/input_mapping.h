#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "form_layout.h"

struct Buttons {
  bool left = false, right = false, middle = false;
  bool any() const { return left || right || middle; }
  bool operator==(const Buttons&) const = default;
};

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const Modifiers&) const = default;
};

enum class MouseButton : uint8_t { none, left, middle, right };

// One input event as the back end saw it, in plain values, so that the
// mapping can be tested without a display.
struct InputEvent {
  enum class Kind : uint8_t {
    text,            // typed characters
    key_down,        // a key, for the control characters that come as no text
    pointer_move,
    button_press,
    button_release,
    pointer_enter,   // the pointer crossed into the window
    pointer_leave,   // the pointer crossed out of the window
  };
  Kind kind = Kind::text;
  int x = 0, y = 0;       // window pixel, for the pointer kinds
  // Held during a move, or after a press or release; a release may still
  // list its own button.
  Buttons held;
  MouseButton button = MouseButton::none;  // the one pressed or released
  uint32_t time_ms = 0;   // a press's time by the X server's clock; wraps at 2^32
  Modifiers mods;
  std::string_view text;  // UTF-8
  int32_t key = 0;        // SDL keycode
};

// An event of Picture1, with the arguments its handler takes.
struct FormEvent {
  enum class Kind : uint8_t { key_press, mouse_move, click, dbl_click };
  Kind kind = Kind::click;
  int16_t code = 0;    // key_press
  int16_t button = 0;  // mouse_move: left 1, right 2, middle 4, summed
  int16_t shift = 0;   // mouse_move: Shift 1, Ctrl 2, Alt 4, summed
  float x = 0, y = 0;  // mouse_move: in the picture area's user scale

  static FormEvent key_press(int16_t code) { return {Kind::key_press, code}; }
  static FormEvent mouse_move(int16_t button, int16_t shift, float x, float y) {
    return {Kind::mouse_move, 0, button, shift, x, y};
  }
  static FormEvent click() { return {Kind::click}; }
  static FormEvent dbl_click() { return {Kind::dbl_click}; }
  bool operator==(const FormEvent&) const = default;
};

// Turns input events into Picture1's events, one input event at a time.
// It keeps what a single event cannot tell: the presses of a multiple click,
// whether a button pressed over the picture still holds the pointer, and
// whether the pointer has left the window.
//
// Moves: reported where the pointer really is, over the picture's inside
// while it is in the window, or anywhere while a button pressed over the
// inside is held. A move after the pointer left, with no such button held,
// is one the back end made up at the window's edge and gives nothing.
//
// Clicks: only left presses over the inside count. One that comes less than
// 500 ms after the previous counted press, by the presses' own times, and
// within 2 pixels of it in both directions, continues a multiple click; an
// odd press of one gives Click, an even one DblClick. Any other press (right
// or middle, or left on the border or outside) ends the multiple click, as a
// press elsewhere does on the desktop.
class InputMapper {
 public:
  explicit InputMapper(const FormLayout& layout) : layout_(layout) {}

  std::vector<FormEvent> map(const InputEvent& event);

 private:
  bool over_inside(int x, int y) const;
  void press(const InputEvent& event, std::vector<FormEvent>& out);
  void move(const InputEvent& event, std::vector<FormEvent>& out);

  FormLayout layout_;
  bool pointer_away_ = false;
  bool captured_ = false;
  // The latest counted press and how many presses its multiple click has;
  // none while 0.
  uint32_t presses_ = 0;
  uint32_t press_time_ = 0;
  int press_x_ = 0, press_y_ = 0;
};
