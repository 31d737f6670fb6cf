#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <optional>
#include <ostream>

#include "form1_description.h"
#include "input_mapping.h"

void PrintTo(const FormEvent& e, std::ostream* os) {
  switch (e.kind) {
    case FormEvent::Kind::key_press: *os << "KeyPress(" << e.code << ")"; break;
    case FormEvent::Kind::mouse_move:
      *os << "MouseMove(" << e.button << ", " << e.shift << ", " << e.x << ", " << e.y << ")";
      break;
    case FormEvent::Kind::click: *os << "Click"; break;
    case FormEvent::Kind::dbl_click: *os << "DblClick"; break;
  }
}

namespace {

using Kind = InputEvent::Kind;
using Events = std::vector<FormEvent>;

constexpr Buttons kNone{};
constexpr Buttons kLeft{.left = true};
constexpr Buttons kRight{.right = true};

InputMapper mapper() { return InputMapper(form_layout(form1_description())); }

InputEvent pointer(Kind kind, int x, int y, Buttons held) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.held = held;
  return e;
}

InputEvent move(int x, int y, Buttons held = kNone, Modifiers mods = {}) {
  InputEvent e = pointer(Kind::pointer_move, x, y, held);
  e.mods = mods;
  return e;
}

InputEvent press(int x, int y, uint32_t time_ms, MouseButton b = MouseButton::left) {
  InputEvent e = pointer(Kind::button_press, x, y,
                         {.left = b == MouseButton::left, .right = b == MouseButton::right,
                          .middle = b == MouseButton::middle});
  e.button = b;
  e.time_ms = time_ms;
  return e;
}

// Still held: the buttons held after the release.
InputEvent release(int x, int y, MouseButton b = MouseButton::left, Buttons still_held = kNone) {
  InputEvent e = pointer(Kind::button_release, x, y, still_held);
  e.button = b;
  return e;
}

InputEvent crossing(Kind kind) { return pointer(kind, 0, 0, kNone); }

InputEvent text(std::string_view utf8) {
  InputEvent e;
  e.kind = Kind::text;
  e.text = utf8;
  return e;
}

InputEvent key(int32_t sdl_keycode, Modifiers mods = {}) {
  InputEvent e;
  e.kind = Kind::key_down;
  e.key = sdl_keycode;
  e.mods = mods;
  return e;
}

// Feeds a script of input events to one mapper, each with the form events
// it must give.
struct Step {
  InputEvent input;
  Events expected;
};

void run(const char* script, const std::vector<Step>& steps) {
  SCOPED_TRACE(script);
  InputMapper m = mapper();
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(m.map(steps[i].input), steps[i].expected) << "step " << i;
  }
}

// Where a MouseMove of a pointer over window pixel (x, y) lands; the values
// themselves are pinned by the table below.
FormEvent moved_to(int x, int y, int16_t button = 0) {
  const FormLayout l = form_layout(form1_description());
  return FormEvent::mouse_move(button, 0, l.user_x(x - 2), l.user_y(y - 2));
}

TEST(InputMapping, MovesMapToTheUserScaleWhereThePointerIs) {
  struct Case {
    int x, y;
    bool captured;  // moved with the left button pressed over the inside
    std::optional<std::pair<float, float>> at;  // none: no MouseMove
  };
  const Case cases[] = {
      // The border and beyond give nothing without a capture.
      {0, 0, false, {}},
      {1, 1, false, {}},
      {1, 300, false, {}},
      {500, 1, false, {}},
      {1016, 300, false, {}},
      {1017, 300, false, {}},
      {500, 736, false, {}},  // below the window: the picture's hidden rows
      {1100, 800, false, {}},
      // The inside starts at (2, 2); Y steps are exact.
      {2, 2, false, {{0.0f, 0.0f}}},
      {3, 3, false, {{0.0146773197f, 0.0390625f}}},
      {1015, 735, false, {{14.868125f, 28.6328125f}}},
      // Captured: anywhere, unclamped.
      {1100, 800, true, {{16.115696f, 31.171875f}}},
      {0, 0, true, {{-0.0293546394f, -0.078125f}}},
      {1017, -38, true, {{14.8974793f, -1.5625f}}},
  };
  for (const auto& c : cases) {
    InputMapper m = mapper();
    if (c.captured) m.map(press(500, 400, 0));
    const Events got = m.map(move(c.x, c.y, c.captured ? kLeft : kNone));
    if (!c.at) {
      EXPECT_TRUE(got.empty()) << c.x << "," << c.y;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.x << "," << c.y;
    EXPECT_EQ(got[0].kind, FormEvent::Kind::mouse_move);
    EXPECT_EQ(got[0].button, c.captured ? 1 : 0);
    EXPECT_FLOAT_EQ(got[0].x, c.at->first) << c.x;
    EXPECT_EQ(got[0].y, c.at->second) << c.y;
  }
}

TEST(InputMapping, ButtonAndShiftCodesAreSums) {
  struct Case {
    Buttons held;
    Modifiers mods;
    int16_t button, shift;
  };
  const Case cases[] = {
      {kNone, {}, 0, 0},
      {kLeft, {}, 1, 0},
      {kRight, {}, 2, 0},
      {{.middle = true}, {}, 4, 0},
      {{.left = true, .middle = true}, {}, 5, 0},
      {{true, true, true}, {}, 7, 0},
      {kNone, {.shift = true}, 0, 1},
      {kNone, {.ctrl = true}, 0, 2},
      {kNone, {.alt = true}, 0, 4},
      {kRight, {.shift = true, .alt = true}, 2, 5},
      {{true, true, true}, {true, true, true}, 7, 7},
  };
  for (const auto& c : cases) {
    InputMapper m = mapper();
    const FormEvent at = moved_to(3, 3);
    EXPECT_EQ(m.map(move(3, 3, c.held, c.mods)),
              Events{FormEvent::mouse_move(c.button, c.shift, at.x, at.y)})
        << c.button << " " << c.shift;
  }
}

TEST(InputMapping, MovesAfterThePointerLeftAreOnlyReportedWhileCaptured) {
  // The pointer leaves downward with no button held, and the back end adds a
  // move at the window's last row.
  run("leaving downward", {
      {move(500, 700), {moved_to(500, 700)}},
      {crossing(Kind::pointer_leave), {}},
      {move(500, 735), {}},
      {crossing(Kind::pointer_enter), {}},
      {move(500, 735), {moved_to(500, 735)}},
  });
  // A drag out of the window and back: every move counts while the button
  // pressed over the inside is held; after its release outside, none.
  run("a drag out and back", {
      {press(500, 700, 0), {FormEvent::click()}},
      {move(500, 735, kLeft), {moved_to(500, 735, 1)}},
      {crossing(Kind::pointer_leave), {}},
      {move(500, 800, kLeft), {moved_to(500, 800, 1)}},
      {move(-30, 900, kLeft), {moved_to(-30, 900, 1)}},
      {release(-30, 900), {}},
      {move(0, 735), {}},
      {crossing(Kind::pointer_enter), {}},
      {move(10, 735), {moved_to(10, 735)}},
  });
  // A missed release: the first move with no button held ends the capture.
  run("a missed release", {
      {press(500, 400, 0, MouseButton::right), {}},
      {move(1100, 800, kRight), {moved_to(1100, 800, 2)}},
      {move(1100, 800), {}},
  });
  // Capture lasts while any button is held, whichever was pressed first.
  run("two buttons", {
      {press(500, 400, 0), {FormEvent::click()}},
      {press(500, 400, 10, MouseButton::right), {}},
      {release(500, 400, MouseButton::left, kRight), {}},
      {move(1100, 800, kRight), {moved_to(1100, 800, 2)}},
      {release(1100, 800, MouseButton::right), {}},
      {move(1100, 800), {}},
  });
  // A button pressed on the border captures nothing; over the inside the
  // move still counts, with the button held.
  run("a border press", {
      {press(1, 400, 0), {}},
      {move(1100, 800, kLeft), {}},
      {move(500, 400, kLeft), {moved_to(500, 400, 1)}},
  });
  // A press over the inside shows the pointer is back, even if its crossing
  // was not seen.
  run("a press after a leave", {
      {crossing(Kind::pointer_leave), {}},
      {move(500, 400), {}},
      {press(500, 400, 0), {FormEvent::click()}},
      {release(500, 400), {}},
      {move(501, 400), {moved_to(501, 400)}},
  });
}

TEST(InputMapping, ClicksCountFromThePressTimes) {
  struct Press {
    int x, y;
    uint32_t time_ms;
    MouseButton button = MouseButton::left;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
    Events expected;
  };
  const FormEvent C = FormEvent::click(), D = FormEvent::dbl_click();
  constexpr auto right = MouseButton::right, middle = MouseButton::middle;
  const Case cases[] = {
      {"one", {{500, 400, 1000}}, {C}},
      {"499 ms apart", {{500, 400, 1000}, {500, 400, 1499}}, {C, D}},
      {"500 ms apart", {{500, 400, 1000}, {500, 400, 1500}}, {C, C}},
      {"501 ms apart", {{500, 400, 1000}, {500, 400, 1501}}, {C, C}},
      {"2 px apart both ways", {{500, 400, 1000}, {502, 398, 1100}}, {C, D}},
      {"3 px apart across", {{500, 400, 1000}, {503, 400, 1100}}, {C, C}},
      {"3 px apart down", {{500, 400, 1000}, {500, 403, 1100}}, {C, C}},
      {"three quick", {{500, 400, 1000}, {500, 400, 1100}, {500, 400, 1200}}, {C, D, C}},
      {"four quick",
       {{500, 400, 1000}, {500, 400, 1100}, {500, 400, 1200}, {500, 400, 1300}},
       {C, D, C, D}},
      // Each press is measured from the one before, not from the first.
      {"four, 400 ms apart",
       {{500, 400, 1000}, {500, 400, 1400}, {500, 400, 1800}, {500, 400, 2200}},
       {C, D, C, D}},
      {"drifting 2 px a press", {{500, 400, 1000}, {502, 400, 1100}, {504, 400, 1200}}, {C, D, C}},
      {"the clock wraps", {{500, 400, 0xFFFFFF00u}, {500, 400, 0x000000F0u}}, {C, D}},
      {"an earlier time", {{500, 400, 1000}, {500, 400, 900}}, {C, C}},
      {"on the inside's corners", {{2, 2, 1000}, {1015, 735, 1100}, {1015, 735, 1200}}, {C, C, D}},
      // Presses that do not count give nothing and break a multiple click.
      {"border, then inside", {{1, 400, 1000}, {2, 400, 1150}}, {C}},
      {"border between", {{2, 400, 1000}, {1, 400, 1100}, {2, 400, 1200}}, {C, C}},
      {"right between", {{500, 400, 1000}, {500, 400, 1100, right}, {500, 400, 1200}}, {C, C}},
      {"middle between", {{500, 400, 1000}, {500, 400, 1100, middle}, {500, 400, 1200}}, {C, C}},
      {"right and middle only", {{500, 400, 1000, right}, {500, 400, 1100, middle}}, {}},
      {"beyond the window while captured",
       {{500, 400, 1000, right}, {1100, 800, 1100}, {1100, 800, 1200}},
       {}},
  };
  for (const auto& c : cases) {
    InputMapper m = mapper();
    Events got;
    for (const Press& p : c.presses) {
      for (const auto& e : m.map(press(p.x, p.y, p.time_ms, p.button))) got.push_back(e);
      for (const auto& e : m.map(release(p.x, p.y, p.button))) got.push_back(e);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(InputMapping, MovesBetweenPressesLeaveTheCountAlone) {
  run("moves and keys between presses", {
      {press(500, 400, 1000), {FormEvent::click()}},
      {move(900, 100, kLeft), {moved_to(900, 100, 1)}},
      {move(500, 400, kLeft), {moved_to(500, 400, 1)}},
      {release(500, 400), {}},
      {text("+"), {FormEvent::key_press(43)}},
      {press(500, 400, 1300), {FormEvent::dbl_click()}},
  });
}

TEST(InputMapping, KeysGiveOneKeyPressPerCharacter) {
  struct Case {
    InputEvent input;
    std::vector<int16_t> codes;
  };
  const Case cases[] = {
      {text("+"), {43}},
      {text(" ,./*-"), {32, 44, 46, 47, 42, 45}},
      {text("\xC3\xA9\xE2\x82\xAC"), {233, 0x20AC}},
      {text(""), {}},
      {key(SDLK_ESCAPE), {27}},
      {key(SDLK_KP_ENTER), {13}},
      {key(SDLK_LEFTBRACKET, {.ctrl = true}), {27}},
      {key(SDLK_a, {.shift = true, .ctrl = true}), {1}},
      // Ctrl+1 types '1', which comes as text: the key itself gives nothing.
      {key(SDLK_1, {.ctrl = true}), {}},
      {text("1"), {49}},
      {key(SDLK_1), {}},
      {key(SDLK_PLUS), {}},
      // The modifiers reach the key's translation.
      {key(SDLK_TAB, {.shift = true}), {}},
      {key(SDLK_a, {.ctrl = true, .alt = true}), {}},
  };
  InputMapper m = mapper();
  for (const auto& c : cases) {
    Events expected;
    for (int16_t code : c.codes) expected.push_back(FormEvent::key_press(code));
    EXPECT_EQ(m.map(c.input), expected) << c.input.text << " key " << c.input.key;
  }
}

}  // namespace
