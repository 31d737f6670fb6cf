#pragma once

#include <gtest/gtest.h>

#include "form1.h"
#include "scripted_platform.h"

// Form1 on a scripted platform. Start-up makes event processings 1 to 23;
// pass j of the playback loop ends with processing 23 + j.
struct Form1Run {
  explicit Form1Run(int passes) : platform(23 + passes) {}

  static constexpr int after_pass(int j) { return 23 + j; }

  bool run() { return platform.run(form); }
  void at(int processing, std::function<void()> action) { platform.at(processing, std::move(action)); }

  // The frames the passes showed, start-up's frame 0 left out.
  std::vector<int> pass_frames() const {
    auto shown = platform.shown();
    if (!shown.empty()) shown.erase(shown.begin());
    return shown;
  }

  void key(char c) {
    int16_t code = static_cast<unsigned char>(c);
    form.picture1_key_press(code);
  }
  void move(float x, float y) { form.picture1_mouse_move(0, 0, x, y); }
  void click() { form.picture1_click(); }

  ScriptedPlatform platform;
  Form1 form{platform};
};

inline StateValue i16(int16_t v) { return StateValue(v); }

// Same kind and same value.
inline ::testing::AssertionResult same(const StateValue& a, const StateValue& b) {
  if (a.kind() == b.kind() && a.number() == b.number()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << kind_name(a.kind()) << " " << a.number() << " vs "
                                       << kind_name(b.kind()) << " " << b.number();
}

inline int mod24(int v) { return ((v % 24) + 24) % 24; }
