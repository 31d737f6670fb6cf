#pragma once

#include <gtest/gtest.h>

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
  // then on) and learns how much work the viewer must do with the frame
  // unchanged before the animation can be taken as paused: a few frames'
  // work at the start pace, the slowest there is.
  void wait_until_playing() {
    ASSERT_TRUE(watch_.current(kPatience)) << "the window never showed a frame";
    ASSERT_TRUE(watch_.next_change(kPatience)) << "the animation did not start";
    const auto frame_work = watch_.learn_start_pace(kPatience);
    ASSERT_TRUE(frame_work) << "could not follow the viewer's work while it played";
    hold_ = 4 * *frame_work;
  }

  XSession session_;
  FrameWatch watch_{session_};
  Clock::duration hold_{};  // of the viewer's work, once learned
};
