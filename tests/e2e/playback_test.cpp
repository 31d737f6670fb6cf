/*
 * Watches the running animation until 30 closely seen changes have each moved one frame and the
 * wrap from 23 to 0 has appeared, giving up after two minutes.
 */
#include "viewer_test.h"

namespace {

using PlaybackTest = ViewerTest;

TEST_F(PlaybackTest, AdvancesOneFrameAtATimeAndWrapsAround) {
  wait_until_playing();
  int checked = 0;
  bool wrapped = false;
  const auto deadline = Clock::now() + 120s;
  while ((checked < 30 || !wrapped) && Clock::now() < deadline && !HasFailure()) {
    const auto change = watch_.next_change(kPatience);
    ASSERT_TRUE(change) << "the animation stopped";
    // A change not seen closely may hide skipped frames, so its step proves nothing.
    if (!change->seen_closely) continue;
    ++checked;
    EXPECT_EQ(change->step, 1) << "from frame " << change->from << " to " << change->to;
    if (change->from == 23 && change->to == 0) wrapped = true;
  }
  if (HasFailure()) return;
  EXPECT_GE(checked, 30) << "could not look closely enough";
  EXPECT_TRUE(wrapped) << "never saw frame 23 followed by frame 0";
}

}  // namespace
