#include "viewer_test.h"

#include <X11/keysym.h>

namespace {

struct Key {
  const char* name;
  KeySym keysym;
};

class KeyboardTest : public ViewerTest {
 protected:
  // Pauses the animation with "/", which from the start state steps one
  // frame back.
  void pause_from_start() {
    wait_until_playing();
    session_.type(XK_slash);
    const auto settled = watch_.settle(hold_, kPatience);
    ASSERT_TRUE(settled) << "\"/\" did not pause the animation";
    // Until the viewer takes the key it runs on forward, so a change back
    // can only be the step back, and only a look at the frame it steps from
    // sees one: that it is one frame needs no close look.
    ASSERT_FALSE(settled->changes.empty()) << "\"/\" should step back as it pauses";
    EXPECT_EQ(settled->changes.back().step, -1) << "\"/\" should step back as it pauses";
  }
};

TEST_F(KeyboardTest, StepKeysMoveOneFrameFromPausedOthersDoNothing) {
  ASSERT_NO_FATAL_FAILURE(pause_from_start());

  struct Case {
    Key key;
    int step;
  };
  // The typed character counts, not the key: "=" and "8" share keys with
  // "+" and "*" and do nothing.
  const Case cases[] = {
      {{"*", XK_asterisk}, 1},         {{"space", XK_space}, 1}, {{".", XK_period}, 1},
      {{"/", XK_slash}, -1},           {{"/", XK_slash}, -1},    {{"keypad *", XK_KP_Multiply}, 1},
      {{"keypad /", XK_KP_Divide}, -1}, {{"a", XK_a}, 0},        {{"=", XK_equal}, 0},
      {{"8", XK_8}, 0},                {{"Return", XK_Return}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.name);
    const auto before = watch_.current(kPatience);
    ASSERT_TRUE(before);
    session_.type(c.key.keysym);
    if (c.step != 0) {
      const auto change = watch_.next_change(kPatience);
      ASSERT_TRUE(change) << "no step";
      EXPECT_EQ(change->step, c.step);
    }
    const auto settled = watch_.settle(hold_, kPatience);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->changes.empty()) << "the animation ran on";
    EXPECT_EQ(settled->frame, (*before + c.step + FrameCatalog::kCount) % FrameCatalog::kCount);
  }
}

TEST_F(KeyboardTest, RunKeysPlayInTheirDirectionAndStepKeysPauseInPlace) {
  ASSERT_NO_FATAL_FAILURE(pause_from_start());

  struct Case {
    Key run;
    int direction;
    Key stop;
  };
  const Case cases[] = {
      {{"-", XK_minus}, -1, {"/", XK_slash}},
      {{"+", XK_plus}, 1, {"*", XK_asterisk}},
      {{",", XK_comma}, 1, {"/", XK_slash}},
      {{"keypad -", XK_KP_Subtract}, -1, {"space", XK_space}},
      {{"keypad +", XK_KP_Add}, 1, {".", XK_period}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.run.name) + " then " + c.stop.name);
    // From paused, the pass taking the command moves two frames. Only a
    // close look tells that from two passes of one, so when the watcher
    // looked too seldom the stop key pauses in place and the run key goes
    // again.
    for (int tries = 0;; ++tries) {
      ASSERT_LT(tries, 10) << "could not look closely enough at the first step";
      session_.type(c.run.keysym);
      const auto first = watch_.next_change(kPatience);
      ASSERT_TRUE(first) << "the animation did not start";
      if (first->seen_closely) {
        EXPECT_EQ(first->step, 2 * c.direction);
        break;
      }
      session_.type(c.stop.keysym);
      ASSERT_TRUE(watch_.settle(hold_, kPatience)) << "the animation did not pause";
    }
    for (int checked = 0, seen = 0; checked < 4; ++seen) {
      ASSERT_LT(seen, 50) << "could not look closely enough";
      const auto change = watch_.next_change(kPatience);
      ASSERT_TRUE(change) << "the animation stopped";
      if (!change->seen_closely) continue;
      ++checked;
      EXPECT_EQ(change->step, c.direction);
    }

    // While running, a step key pauses on the frame shown; the viewer may
    // still show a frame or so more until it takes the key.
    session_.type(c.stop.keysym);
    const auto settled = watch_.settle(hold_, kPatience);
    ASSERT_TRUE(settled) << "the animation did not pause";
    for (const auto& change : settled->changes) {
      if (change.seen_closely) {
        EXPECT_EQ(change.step, c.direction);
      } else {
        EXPECT_GT(change.step * c.direction, 0);
      }
    }
  }
}

}  // namespace
