#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "frame_watch.h"
#include "x_session.h"

using namespace std::chrono_literals;

// Long enough for anything expected to happen on a loaded machine.
inline constexpr auto kPatience = 30s;

// A viewer running on its own X server, with its window found.
class ViewerTest : public ::testing::Test {
 protected:
  explicit ViewerTest(const std::vector<std::string>& server_options = {})
      : session_(server_options) {}

  void SetUp() override {
    session_.launch_viewer();
    ASSERT_TRUE(session_.wait_for_window(kPatience)) << "no window titled like the viewer's";
  }

  // Waits until the animation runs (input reaches the viewer only from
  // then on) and learns how long a look must stay unchanged before the
  // animation can be taken as paused: many frames at the start pace.
  void wait_until_playing() {
    ASSERT_TRUE(watch_.current(kPatience)) << "the window never showed a frame";
    ASSERT_TRUE(watch_.next_change(kPatience)) << "the animation did not start";
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(watch_.next_change(kPatience));
    const auto frame_time = (Clock::now() - start) / 3;
    hold_ = std::clamp<Clock::duration>(frame_time * 8, 500ms, 10s);
  }

  XSession session_;
  FrameWatch watch_{session_};
  Clock::duration hold_ = 1s;
};
