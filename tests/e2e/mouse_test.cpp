#include "viewer_test.h"

#include <X11/keysym.h>

namespace {

using MouseTest = ViewerTest;

struct Point {
  int x, y;
};

TEST_F(MouseTest, InStepModeEachMoveStepsOneFrame) {
  wait_until_playing();
  session_.type(XK_slash);
  ASSERT_TRUE(watch_.settle(hold_, kPatience)) << "\"/\" did not pause the animation";

  const Point start{500, 400};
  session_.move_pointer(start.x, start.y);
  auto settled = watch_.settle(hold_, kPatience);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->changes.empty()) << "a move with step mode off only sets the pace";

  session_.click(start.x, start.y);
  struct Move {
    const char* what;
    Point to;
    int step;
  };
  const Move moves[] = {
      // Nothing to compare with yet: the first move counts as level.
      {"first move, upwards", {500, 300}, 1},
      {"down", {500, 450}, 1},
      {"up", {500, 200}, -1},
      {"level", {700, 200}, 1},
      {"up again", {700, 100}, -1},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.what);
    const auto before = watch_.current(kPatience);
    ASSERT_TRUE(before);
    session_.move_pointer(move.to.x, move.to.y);
    const auto change = watch_.next_change(kPatience);
    ASSERT_TRUE(change) << "the move did not step";
    EXPECT_EQ(change->step, move.step);
    settled = watch_.settle(hold_, kPatience);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(settled->changes.empty()) << "more than one step";
  }

  // A second click (long after the first, so no double-click) leaves step
  // mode and brings back the paused state: a move steps no more.
  session_.click(700, 100);
  session_.move_pointer(400, 500);
  settled = watch_.settle(hold_, kPatience);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->changes.empty());
  EXPECT_FALSE(session_.wait_for_viewer_exit(0s)) << "the viewer ended";
}

// Leaving the window is no move over the picture: in step mode it steps
// nothing, though SDL makes up a move at the window's edge as the pointer
// goes.
TEST_F(MouseTest, InStepModeLeavingTheWindowDoesNotStep) {
  wait_until_playing();
  session_.type(XK_slash);
  ASSERT_TRUE(watch_.settle(hold_, kPatience)) << "\"/\" did not pause the animation";
  session_.move_pointer(500, 700);
  session_.click(500, 700);

  session_.move_pointer(500, kClientHeight + 60);
  const auto settled = watch_.settle(hold_, kPatience);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->changes.empty()) << "leaving the window stepped";

  // Back over the picture, a move steps as before: step mode is still on.
  session_.move_pointer(500, 600);
  const auto change = watch_.next_change(kPatience);
  ASSERT_TRUE(change) << "the move did not step";
  EXPECT_EQ(change->step, 1) << "the first move in step mode counts as level";
}

TEST_F(MouseTest, StepModeFromRunningPausesAndLeavingItResumes) {
  wait_until_playing();
  session_.click(500, 400);
  session_.move_pointer(500, 300);
  ASSERT_TRUE(watch_.settle(hold_, kPatience)) << "a move in step mode did not pause";

  session_.click(500, 300);
  EXPECT_TRUE(watch_.next_change(kPatience)) << "leaving step mode did not resume the animation";
  EXPECT_TRUE(watch_.next_change(kPatience));
  EXPECT_FALSE(session_.wait_for_viewer_exit(0s)) << "the viewer ended";
}

// How much faster the frames come is for the unit tests, which count the
// passes; here the viewer must keep showing frames and taking input when
// it has next to nothing to count.
TEST_F(MouseTest, MoveNearTopLeftCornerKeepsItPlayingAndTakingKeys) {
  wait_until_playing();
  // Five pixels into the inside: a delay of about one pass.
  session_.move_pointer(FrameCatalog::kInsideX + 5, FrameCatalog::kInsideY + 5);
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(watch_.next_change(kPatience)) << "the animation stopped";
  session_.type(XK_slash);
  EXPECT_TRUE(watch_.settle(hold_, kPatience)) << "\"/\" did not pause the animation";
  EXPECT_FALSE(session_.wait_for_viewer_exit(0s)) << "the viewer ended";
}

}  // namespace
