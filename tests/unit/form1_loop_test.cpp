/*
 * Tests Form1 run on the scripted platform. Start-up shows frame 0, then fetches the remaining
 * holders with one event processing after each. After that, each pass of the playback loop sets a
 * picture, asks for a busy count and processes events once. Tests use at() to act at a chosen
 * processing number: they plant n, m, mm, l or k at the end of one pass and read them back, or
 * read the shown frames, after the next. The transition table pins how a command in n, together
 * with m and mm, moves l modulo 24 and sets the next run state.
 */
#include "form1_fixture.h"

namespace {

using Call = ScriptedPlatform::Call;
const StateValue E;

TEST(StartUp, ShowsFrameZeroFirstThenProcessesEventsAfterEntries1To23) {
  Form1Run r(0);
  std::vector<size_t> fetched_at;
  // Runs at every processing and records how many holders had been fetched by then. The expected 2
  // to 24 means one processing follows each holder from the second on.
  r.platform.every([&](int) { fetched_at.push_back(r.platform.holders_fetched.size()); });
  EXPECT_FALSE(r.run());

  // Holder 1, frame 0 shown, then one processing after each later holder.
  ASSERT_FALSE(r.platform.log.empty());
  EXPECT_EQ(r.platform.log[0].call, Call::set_picture);
  EXPECT_EQ(r.platform.log[0].value, 0);
  EXPECT_EQ(r.platform.processings(), 23);
  // Holders are fetched one by one, 1 to 24, in order.
  std::vector<int> numbers(24);
  for (int i = 0; i < 24; ++i) numbers[i] = i + 1;
  EXPECT_EQ(r.platform.holders_fetched, numbers);
  std::vector<size_t> expected;
  for (size_t i = 2; i <= 24; ++i) expected.push_back(i);
  EXPECT_EQ(fetched_at, expected);
}

TEST(StartUp, HandsOverWithTheStartStateAndShowsFrameOneFirst) {
  Form1Run r(26);
  // after_pass(0) + 1 is processing 24, the one that ends pass 1.
  r.at(Form1Run::after_pass(0) + 1, [&] {
    // Seen at the end of the first pass: nothing has been processed since step 4.
    EXPECT_TRUE(same(r.form.n, i16(1)));
    EXPECT_TRUE(same(r.form.k, StateValue(int32_t{1000000})));
    EXPECT_TRUE(same(r.form.l, i16(1)));
    EXPECT_TRUE(r.form.m.is_empty());
    EXPECT_TRUE(r.form.mm.is_empty());
    EXPECT_TRUE(r.form.nm.is_empty());
  });
  r.run();
  // frames[i] is holder i+1's picture, shown in order and wrapping.
  std::vector<int> expected;
  // Pass j shows frame j % 24, so 26 passes show 1 to 23, then 0, 1, 2.
  for (int j = 1; j <= 26; ++j) expected.push_back(j % 24);
  EXPECT_EQ(r.pass_frames(), expected);

  // Each pass: show, count, process events, in that order.
  const auto& log = r.platform.log;
  size_t first_pass = 0;
  while (!(log[first_pass].call == Call::do_events && log[first_pass].value == 23)) ++first_pass;
  for (size_t i = first_pass + 1; i + 2 < log.size(); i += 3) {
    EXPECT_EQ(log[i].call, Call::set_picture);
    EXPECT_EQ(log[i + 1].call, Call::busy_count);
    // With k at 1000000, each pass asks for a busy count of 1000001.
    EXPECT_EQ(log[i + 1].value, 1000001);
    EXPECT_EQ(log[i + 2].call, Call::do_events);
  }
}

// Run states as a pass leaves them.
struct RunState {
  const char* name;
  StateValue n, m, mm;
};
const RunState kStart{"start", i16(1), E, E};
const RunState kBackward{"running backward", i16(1), i16(1), i16(0)};
const RunState kForward{"running forward", i16(1), i16(0), i16(1)};
const RunState kPaused{"paused", i16(0), i16(0), i16(0)};
const RunState kAllEmpty{"all empty", E, E, E};

struct Transition {
  const RunState* before;
  StateValue command;  // empty: no command
  // Step added to l during the pass, taken modulo 24.
  int moved;
  const RunState* after;
};

TEST(PlaybackLoop, TransitionTable) {
  const StateValue none;
  const Transition table[] = {
      {&kStart, none, +1, &kStart},
      {&kStart, i16(-1), -2, &kBackward},
      {&kStart, i16(3), +2, &kForward},
      {&kStart, i16(-2), -1, &kPaused},
      {&kStart, i16(2), +1, &kPaused},
      {&kBackward, none, -1, &kBackward},
      {&kBackward, i16(-1), -2, &kBackward},
      {&kBackward, i16(3), +2, &kForward},
      {&kBackward, i16(-2), 0, &kPaused},
      {&kBackward, i16(2), 0, &kPaused},
      {&kForward, none, +1, &kForward},
      {&kForward, i16(-1), -2, &kBackward},
      {&kForward, i16(3), +2, &kForward},
      {&kForward, i16(-2), 0, &kPaused},
      {&kForward, i16(2), 0, &kPaused},
      {&kPaused, none, 0, &kPaused},
      {&kPaused, i16(-1), -2, &kBackward},
      {&kPaused, i16(3), +2, &kForward},
      {&kPaused, i16(-2), -1, &kPaused},
      {&kPaused, i16(2), +1, &kPaused},
      {&kAllEmpty, none, 0, &kAllEmpty},
      {&kAllEmpty, i16(-1), -2, &kBackward},
      {&kAllEmpty, i16(3), +2, &kForward},
      {&kAllEmpty, i16(-2), -1, &kPaused},
      {&kAllEmpty, i16(2), +1, &kPaused},
  };
  // Each row is tried at the wrapping edges too. From 23 with +2 gives mod24(25) = 1; from 0 with
  // -2 gives mod24(-2) = 22.
  for (const auto& t : table) {
    for (int from : {10, 0, 1, 22, 23}) {
      SCOPED_TRACE(std::string(t.before->name) + " with command " +
                   (t.command.is_empty() ? "none" : std::to_string(t.command.to_i32())) +
                   " at frame " + std::to_string(from));
      Form1Run r(2);
      // Planted at the end of pass 1, so pass 2 acts on it. A given command replaces the before
      // state's n.
      r.at(Form1Run::after_pass(1), [&] {
        r.form.l = i16(static_cast<int16_t>(from));
        r.form.n = t.command.is_empty() ? t.before->n : t.command;
        r.form.m = t.before->m;
        r.form.mm = t.before->mm;
      });
      r.at(Form1Run::after_pass(2), [&] {
        EXPECT_TRUE(same(r.form.n, t.after->n)) << "n";
        EXPECT_TRUE(same(r.form.m, t.after->m)) << "m";
        EXPECT_TRUE(same(r.form.mm, t.after->mm)) << "mm";
        EXPECT_TRUE(same(r.form.l, i16(static_cast<int16_t>(mod24(from + t.moved))))) << "l";
      });
      r.run();
      ASSERT_EQ(r.pass_frames().size(), 2u);
      // The frame pass 2 shows is already the moved index, so the move comes before the picture is
      // set.
      EXPECT_EQ(r.pass_frames()[1], mod24(from + t.moved));
    }
  }
}

TEST(PlaybackLoop, RunsOnAfterACommandOneFramePerPass) {
  struct Case {
    char key;
    std::vector<int> frames;  // passes 2 to 5, the key pressed at frame 1
  };
  const Case cases[] = {
      {'-', {23, 22, 21, 20}},
      {'+', {3, 4, 5, 6}},
      {'/', {0, 0, 0, 0}},
      {'*', {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    Form1Run r(5);
    r.at(Form1Run::after_pass(1), [&] { r.key(c.key); });
    r.run();
    const auto frames = r.pass_frames();
    EXPECT_EQ(std::vector<int>(frames.begin() + 1, frames.end()), c.frames) << c.key;
  }
}

TEST(PlaybackLoop, FrameIndexOutOfRangeIsASubscriptError) {
  // Values above 23, below 0, a wide int32 and a non-integral float all count as out of range.
  for (const auto& bad : {i16(24), i16(-1), StateValue(int32_t{100000}), StateValue(23.6f)}) {
    Form1Run r(3);
    r.at(Form1Run::after_pass(1), [&] {
      r.form.l = bad;
      r.form.n = i16(0);  // paused: the pass moves nothing
      r.form.m = i16(0);
    });
    try {
      r.run();
      ADD_FAILURE() << "no error for l = " << bad.number();
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.kind(), PlatformError::Kind::subscript);
    }
    // Only pass 1 showed a frame; pass 2 threw before showing one.
    EXPECT_EQ(r.pass_frames().size(), 1u);
  }
}

TEST(PlaybackLoop, FailingPictureSetterEndsTheRunThroughTheError) {
  {
    // Failing from the start stops start-up at its first picture, frame 0.
    Form1Run r(3);
    r.platform.set_picture_status = CallStatus::failure;
    EXPECT_THROW(r.run(), PlatformError);
    EXPECT_EQ(r.platform.processings(), 0);  // start-up stopped at frame 0
    EXPECT_EQ(r.platform.holders_fetched.size(), 1u);
  }
  {
    Form1Run r(5);
    // Set at the end of pass 2, so the failing call is pass 3's set_picture. That call is the last
    // one logged, and the processing count stays at after_pass(2), which is 25.
    r.at(Form1Run::after_pass(2), [&] { r.platform.set_picture_status = CallStatus::failure; });
    try {
      r.run();
      ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.kind(), PlatformError::Kind::failure_status);
    }
    EXPECT_EQ(r.platform.processings(), Form1Run::after_pass(2));
    EXPECT_EQ(r.platform.log.back().call, Call::set_picture);
  }
}

// The pass counts for every kind of k are count_passes' own table; what needs
// the form is that a negative k, which makes no pass, still processes events
// once, and that FrameDelay only reads k.
TEST(FrameDelay, ANegativeDelayMakesNoPassYetProcessesEventsOnce) {
  // k is -1.5, a negative delay.
  const StateValue k(-1.5f);
  Form1Run r(2);
  r.at(Form1Run::after_pass(1), [&] { r.form.k = k; });
  r.run();
  const auto& log = r.platform.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].call, Call::set_picture);
  EXPECT_EQ(log[log.size() - 2].call, Call::busy_count);
  // The pass still asks for a busy count, but of zero.
  EXPECT_EQ(log[log.size() - 2].value, 0);
  EXPECT_EQ(log.back().call, Call::do_events);
  EXPECT_TRUE(same(r.form.k, k));
}

}  // namespace
