/*
 * Plays a loop of 24 frames in Picture1, steered by keys, mouse and clicks. activate fills the
 * frame table, then loops forever: it applies any command left in n, advances l modulo 24, shows
 * frame l and waits. The handlers only write n, k, m and mm; they run inside do_events, so the
 * loop sees their changes on its next pass.
 */
#include "form1.h"

#include <cmath>
#include <string>

namespace {

StateValue i16(int16_t v) { return StateValue(v); }

}  // namespace

void Form1::activate() {
  frames[0] = platform_.image_picture(1);
  check_status(platform_.set_picture1_picture(frames[0]), "setting Picture1's picture");
  for (int i = 1; i <= 23; ++i) {
    frames[i] = platform_.image_picture(i + 1);
    platform_.do_events();
  }
  n = i16(1);
  k = StateValue(int32_t{1000000});

  const StateValue c0 = i16(0), c1 = i16(1), c23 = i16(23), c24 = i16(24);
  for (;;) {
    // Commands -1 and 3 step one frame and leave n 1 with m or mm set, which chooses running
    // backward or forward.
    if (n == i16(-1)) {
      l = (l + c23) % c24;
      mm = c0;
      m = c1;
      n = c1;
    }
    if (n == i16(3)) {
      l = (l + c1) % c24;
      m = c0;
      mm = c1;
      n = c1;
    }
    // Commands -2 and 2 step and then pause with n 0; with m and mm 0, -2 at l 0 gives (0 + 23) %
    // 24 = 23, one frame back.
    if (n == i16(-2)) {
      l = (((l + c23) + m) + mm) % c24;
      mm = c0;
      m = c0;
      n = c0;
    }
    if (n == i16(2)) {
      l = (((l + c1) - m) - mm) % c24;
      mm = c0;
      m = c0;
      n = c0;
    }
    // Both tests are made in every pass, then joined.
    const bool moving = n != c0;
    const bool not_backward = m == c0;
    // Running forward adds n; with m 1 it adds 23, which is one frame back modulo 24.
    if (moving && not_backward) l = (l + n) % c24;
    if (m == c1) l = (l + c23) % c24;

    const int32_t index = l.to_i32();
    // The unsigned cast turns a negative index into a large one, so that raises too.
    if (static_cast<uint32_t>(index) >= frames.size()) raise_subscript_error();
    check_status(platform_.set_picture1_picture(frames[static_cast<size_t>(index)]),
                 "setting Picture1's picture");
    FrameDelay();
  }
}

void Form1::FrameDelay() {
  platform_.busy_count(count_passes(k));
  platform_.do_events();
}

void Form1::picture1_key_press(int16_t& key_ascii) {
  if (key_ascii == 27) {
    check_status(platform_.cls(), "Cls");
    platform_.end_program();
  }
  const std::u16string c = char_to_string(static_cast<int32_t>(key_ascii));
  // Four tests, always all of them and in this order; a later match would
  // replace an earlier one, though the seven strings all differ.
  if (c == u"-") n = i16(-1);
  const bool plus = c == u"+", comma = c == u",";
  if (plus || comma) n = i16(3);
  if (c == u"/") n = i16(-2);
  const bool star = c == u"*", space = c == u" ", period = c == u".";
  if (star || space || period) n = i16(2);
}

void Form1::picture1_mouse_move(int16_t /*button*/, int16_t /*shift*/, float& x, float& y) {
  // Outside mouse-step mode the pointer sets the delay: x 100 and y 50 give k 50000.
  if (nm == i16(0)) {
    // Exact in double; only the final rounding to 32 bits can overflow.
    const double product = static_cast<double>(x) * 10.0 * static_cast<double>(y);
    const float rounded = static_cast<float>(product);
    if (std::isnan(product) || std::isinf(rounded)) raise_float_error();
    k = StateValue(rounded);
  }
  if (nm != i16(0)) {
    k = i16(20000);
    // In mouse-step mode each move steps and pauses, forward when y is not below the previous y
    // and back otherwise, at a fixed delay.
    n = StateValue(y) >= yyy ? i16(2) : i16(-2);
    yyy = StateValue(y);
  }
}

void Form1::picture1_click() {
  if (nm == i16(0)) {
    n1 = n;
    mm1 = mm;
    m1 = m;
  }
  // Turning the mode on saves n, mm and m first; turning it off restores them, so playback carries
  // on as before.
  nm = (nm + i16(1)) % i16(2);
  if (nm == i16(0)) {
    n = n1;
    mm = mm1;
    m = m1;
  }
}

void Form1::picture1_dbl_click() {
  check_status(platform_.cls(), "Cls");
  platform_.end_program();
}
