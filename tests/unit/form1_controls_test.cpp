#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "form1_fixture.h"

namespace {

using Call = ScriptedPlatform::Call;
const StateValue E;

int16_t command_for(int code) {
  switch (code) {
    case '-': return -1;
    case '+': case ',': return 3;
    case '/': return -2;
    case '*': case ' ': case '.': return 2;
    default: return 1;  // unchanged from the start state's n
  }
}

TEST(KeyPress, EveryCodeFrom0To255) {
  Form1Run r(1);
  r.at(Form1Run::after_pass(1), [&] {
    for (int code = 0; code <= 255; ++code) {
      if (code == 27) continue;
      r.form.n = i16(1);
      int16_t key = static_cast<int16_t>(code);
      r.form.picture1_key_press(key);
      EXPECT_EQ(key, code) << "the code is not written back";
      EXPECT_TRUE(same(r.form.n, i16(command_for(code)))) << "code " << code;
    }
    // Codes beyond Latin-1, negative ones included, are no commands, even
    // where their low byte is a command or Escape; none of them ends the run.
    for (int code :
         {-1, -32768, 256, 0x2212, 0xFF0B, 32767, 0x011B, 0x042D, 0x012B, 0x0420, -213}) {
      r.form.n = i16(1);
      int16_t key = static_cast<int16_t>(code);
      r.form.picture1_key_press(key);
      EXPECT_TRUE(same(r.form.n, i16(1))) << "code " << code;
    }
  });
  EXPECT_FALSE(r.run());
}

// Escape and a double-click end the program alike, during start-up or
// playback: Cls, then the end, touching no state; a failing Cls ends the run
// through its error before the end is asked for.
TEST(Ending, EscapeOrDoubleClickClearsThenEnds) {
  for (const bool escape : {true, false}) {
    for (const bool cls_fails : {false, true}) {
      for (const bool in_start_up : {true, false}) {
        SCOPED_TRACE(std::string(escape ? "Escape" : "double-click") +
                     (cls_fails ? ", Cls fails" : ", Cls succeeds") +
                     (in_start_up ? ", during start-up" : ", during playback"));
        Form1Run r(5);
        r.platform.cls_status = cls_fails ? CallStatus::failure : CallStatus::ok;
        StateValue n_before, k_before;
        r.at(in_start_up ? 5 : Form1Run::after_pass(2), [&] {
          if (!in_start_up) r.form.n = i16(3);
          n_before = r.form.n;
          k_before = r.form.k;
          if (escape) {
            r.key(27);
          } else {
            r.form.picture1_dbl_click();
          }
        });
        if (cls_fails) {
          try {
            r.run();
            ADD_FAILURE() << "no error";
          } catch (const PlatformError& e) {
            EXPECT_EQ(e.kind(), PlatformError::Kind::failure_status);
          }
        } else {
          EXPECT_TRUE(r.run());
        }
        const auto& log = r.platform.log;
        ASSERT_GE(log.size(), 2u);
        if (cls_fails) {
          EXPECT_EQ(log.back().call, Call::cls);
        } else {
          EXPECT_EQ(log[log.size() - 2].call, Call::cls);
          EXPECT_EQ(log.back().call, Call::end);
        }
        EXPECT_TRUE(same(r.form.n, n_before));
        EXPECT_TRUE(same(r.form.k, k_before));
        // During start-up: entries 0 to 5 only, and no pass.
        EXPECT_EQ(r.platform.holders_fetched.size(), in_start_up ? 6u : 24u);
        EXPECT_EQ(r.pass_frames().size(), in_start_up ? 0u : 2u);
      }
    }
  }
}

// Frames shown by passes 2 and 3 when `events` run after pass 1 (frame 1).
std::vector<int> frames_after(const std::function<void(Form1Run&)>& events) {
  Form1Run r(3);
  r.at(Form1Run::after_pass(1), [&] { events(r); });
  r.run();
  const auto f = r.pass_frames();
  return {f.begin() + 1, f.end()};
}

TEST(KeyPress, OnlyTheLastCommandOfOneProcessingCounts) {
  const auto slash_alone = frames_after([](Form1Run& r) { r.key('/'); });
  EXPECT_EQ(slash_alone, (std::vector<int>{0, 0}));
  EXPECT_EQ(frames_after([](Form1Run& r) { r.key('+'); r.key('/'); }), slash_alone);
  EXPECT_EQ(frames_after([](Form1Run& r) { r.key('-'); r.key('a'); r.key('0'); }),
            (std::vector<int>{23, 22}));
  // Held space bar: many repeats, one step.
  EXPECT_EQ(frames_after([](Form1Run& r) { for (int i = 0; i < 9; ++i) r.key(' '); }),
            (std::vector<int>{2, 2}));
}

TEST(KeyPress, ActsTheSameInMouseStepMode) {
  Form1Run r(1);
  r.at(Form1Run::after_pass(1), [&] {
    r.click();
    r.key('-');
    EXPECT_TRUE(same(r.form.n, i16(-1)));
    r.key('.');
    EXPECT_TRUE(same(r.form.n, i16(2)));
  });
  r.run();
}

TEST(MouseMove, ModeOffSetsTheDelayFromThePointer) {
  struct Case {
    float x, y, k;
  };
  const Case cases[] = {
      {0.5f, 3.0f, 15.0f},
      {0.0f, 20.0f, 0.0f},
      {7.0f, 0.0f, 0.0f},
      {14.882802f, 29.84375f, static_cast<float>(14.882802f * 10.0 * 29.84375)},
      {-1.0f, 2.0f, -20.0f},
      {1.0f, -3.0f, -30.0f},
  };
  for (const auto& c : cases) {
    Form1Run r(1);
    r.at(Form1Run::after_pass(1), [&] {
      r.form.yyy = StateValue(4.0f);
      r.move(c.x, c.y);
      EXPECT_TRUE(same(r.form.k, StateValue(c.k))) << c.x << "," << c.y;
      EXPECT_TRUE(same(r.form.n, i16(1)));
      EXPECT_TRUE(same(r.form.yyy, StateValue(4.0f)));
    });
    r.run();
  }
}

// The pointer's place sets the pace: the next delay counts to X * 10 * Y,
// from 1,000,001 passes at the start down to none.
TEST(MouseMove, MoveSetsTheCountOfTheNextDelay) {
  struct Case {
    float x, y;
    int64_t passes;
  };
  const Case cases[] = {
      {0.5f, 3.0f, 16},                // k = 15
      {0.0f, 20.0f, 1},                // the left edge: k = 0
      {14.868125f, 28.6328125f, 4258},  // the visible picture's last pixel: k = 4257.16
      {-1.0f, 2.0f, 0},                // below 0: no pass
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    Form1Run r(2);
    r.at(Form1Run::after_pass(1), [&] { r.move(c.x, c.y); });
    r.run();
    const auto& log = r.platform.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].call, Call::busy_count);
    EXPECT_EQ(log[log.size() - 2].value, c.passes);
  }
}

TEST(MouseMove, InvalidOrOverflowingProductIsAFloatError) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Point {
    float x, y;
  };
  const Point cases[] = {{1e30f, 1e30f}, {3e37f, 2.0f}, {nan, 1.0f}, {inf, 0.0f}, {-inf, 1.0f}};
  for (const auto& p : cases) {
    Form1Run r(3);
    r.at(Form1Run::after_pass(1), [&] { r.move(p.x, p.y); });
    try {
      r.run();
      ADD_FAILURE() << "no error for " << p.x << "," << p.y;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.kind(), PlatformError::Kind::float_error);
    }
    EXPECT_TRUE(same(r.form.k, StateValue(int32_t{1000000})));
  }
}

TEST(MouseStep, EachMoveSetsTheDelayAndAOneFrameStep) {
  Form1Run r(1);
  r.at(Form1Run::after_pass(1), [&] {
    r.click();
    r.move(3.0f, 5.0f);  // first move: yyy empty counts as 0
    EXPECT_TRUE(same(r.form.k, i16(20000)));
    EXPECT_TRUE(same(r.form.n, i16(2)));
    EXPECT_TRUE(same(r.form.yyy, StateValue(5.0f)));
    r.move(9.0f, 5.0f);  // level
    EXPECT_TRUE(same(r.form.n, i16(2)));
    r.move(9.0f, 7.0f);  // down, then up
    r.move(1.0f, 6.0f);
    EXPECT_TRUE(same(r.form.n, i16(-2)));
    EXPECT_TRUE(same(r.form.yyy, StateValue(6.0f)));
    r.click();  // off
    EXPECT_TRUE(same(r.form.k, i16(20000)));  // stays until the next move
    r.move(1.0f, 1.0f);  // moved up with the mode off: yyy untouched
    EXPECT_TRUE(same(r.form.yyy, StateValue(6.0f)));
    r.click();  // on again: compared with the Y from before
    r.move(1.0f, 5.5f);
    EXPECT_TRUE(same(r.form.n, i16(-2)));
  });
  r.run();
}

TEST(MouseStep, SeveralMovesInOneProcessingStepOnce) {
  Form1Run r(3);
  r.at(Form1Run::after_pass(1), [&] {
    r.click();
    for (int i = 1; i <= 5; ++i) r.move(1.0f, static_cast<float>(i));
  });
  r.run();
  EXPECT_EQ(r.pass_frames(), (std::vector<int>{1, 2, 2}));
}

// Mouse-step mode from each run state: a key a pass before, then the mode on
// with a move after pass 2, a move down after pass 3, and after pass 4 either
// a move up or the mode off again. The first step from a run only pauses it;
// turning the mode off brings back the run state from before.
TEST(MouseStep, StepsFromEachRunStateThenStepsBackOrTurnsOff) {
  struct Case {
    const char* what;
    std::function<void(Form1Run&)> before;
    std::vector<int> stepped_back;  // frames of passes 3 to 6
    std::vector<int> turned_off;
  };
  const Case cases[] = {
      {"start", [](Form1Run&) {}, {3, 4, 3, 3}, {3, 4, 5, 6}},
      {"running forward", [](Form1Run& r) { r.key('+'); }, {3, 4, 3, 3}, {3, 4, 5, 6}},
      {"running backward", [](Form1Run& r) { r.key('-'); }, {23, 0, 23, 23}, {23, 0, 23, 22}},
      {"paused", [](Form1Run& r) { r.key('/'); }, {1, 2, 1, 1}, {1, 2, 2, 2}},
      {"all empty", [](Form1Run& r) { r.form.n = E; r.form.m = E; r.form.mm = E; },
       {2, 3, 2, 2}, {2, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    for (const bool turn_off : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (turn_off ? ", then mode off" : ", then a move up"));
      Form1Run r(6);
      r.at(Form1Run::after_pass(1), [&] { c.before(r); });
      r.at(Form1Run::after_pass(2), [&] { r.click(); r.move(1.0f, 1.0f); });
      r.at(Form1Run::after_pass(3), [&] { r.move(1.0f, 2.0f); });
      r.at(Form1Run::after_pass(4), [&] {
        if (!turn_off) {
          r.move(1.0f, 0.5f);
          return;
        }
        r.click();
        EXPECT_TRUE(r.form.nm == i16(0));
        EXPECT_TRUE(same(r.form.k, i16(20000)));
      });
      r.run();
      const auto f = r.pass_frames();
      EXPECT_EQ(std::vector<int>(f.begin() + 2, f.end()), turn_off ? c.turned_off : c.stepped_back);
    }
  }
}

TEST(Click, TogglesTheModeAndCopiesKeepingTheKind) {
  Form1Run r(1);
  r.at(Form1Run::after_pass(1), [&] {
    r.form.n = i16(2);
    r.form.m = E;
    r.form.mm = i16(1);
    r.click();
    EXPECT_TRUE(same(r.form.nm, i16(1)));
    EXPECT_TRUE(same(r.form.n1, i16(2)));
    EXPECT_TRUE(same(r.form.m1, E));
    EXPECT_TRUE(same(r.form.mm1, i16(1)));
    r.form.n = i16(0);
    r.form.m = i16(0);
    r.form.mm = i16(0);
    r.click();
    EXPECT_TRUE(same(r.form.nm, i16(0)));
    EXPECT_TRUE(same(r.form.n, i16(2)));
    EXPECT_TRUE(same(r.form.m, E));
    EXPECT_TRUE(same(r.form.mm, i16(1)));
  });
  r.run();
}

TEST(Click, APendingCommandIsSavedAndAppliedAgainWhenTheModeGoesOff) {
  Form1Run r(6);
  r.at(Form1Run::after_pass(1), [&] { r.key('+'); r.click(); });
  r.at(Form1Run::after_pass(3), [&] { r.click(); });
  r.run();
  // + applied with the mode on (two frames), once more when it goes off.
  EXPECT_EQ(r.pass_frames(), (std::vector<int>{1, 3, 4, 6, 7, 8}));
}

TEST(Click, InMouseStepModeACommandBeforeTheClickIsLost) {
  Form1Run r(4);
  r.at(Form1Run::after_pass(1), [&] { r.key('/'); });                 // paused at 0
  r.at(Form1Run::after_pass(2), [&] { r.click(); });                  // saves paused
  r.at(Form1Run::after_pass(3), [&] { r.key('-'); r.click(); });      // - is overwritten
  r.run();
  EXPECT_EQ(r.pass_frames(), (std::vector<int>{1, 0, 0, 0}));
}

TEST(Click, TwoClicksInOneProcessingActAsAPair) {
  {
    Form1Run r(1);
    r.at(Form1Run::after_pass(1), [&] {
      r.key('-');
      r.click();
      r.click();
      EXPECT_TRUE(same(r.form.nm, i16(0)));
      EXPECT_TRUE(same(r.form.n, i16(-1)));
    });
    r.run();
  }
  {
    Form1Run r(1);
    r.at(Form1Run::after_pass(1), [&] {
      r.click();  // saves the start state
      r.move(1.0f, 1.0f);
      r.click();
      r.click();
      EXPECT_TRUE(same(r.form.nm, i16(1)));
      EXPECT_TRUE(same(r.form.n, i16(1)));
      EXPECT_TRUE(same(r.form.n1, i16(1)));
      EXPECT_TRUE(r.form.m.is_empty());
    });
    r.run();
  }
}

TEST(StartUpEvents, AreOverwrittenOrKeptAsTheStartUpSays) {
  struct Case {
    const char* what;
    std::function<void(Form1Run&)> during;  // at processing 5 of 23
    std::vector<int> frames;                // passes 1 to 4
    StateValue nm;
  };
  const Case cases[] = {
      {"command key", [](Form1Run& r) { r.key('-'); }, {1, 2, 3, 4}, E},
      {"pointer move", [](Form1Run& r) { r.move(0.1f, 0.1f); }, {1, 2, 3, 4}, E},
      {"click", [](Form1Run& r) { r.click(); }, {1, 2, 3, 4}, i16(1)},
      {"two clicks", [](Form1Run& r) { r.key('/'); r.click(); r.click(); }, {1, 2, 3, 4}, i16(0)},
      {"move in mouse-step mode", [](Form1Run& r) { r.click(); r.move(0.1f, 9.0f); }, {1, 2, 3, 4},
       i16(1)},
  };
  for (const auto& c : cases) {
    Form1Run r(4);
    r.at(5, [&] { c.during(r); });
    r.at(Form1Run::after_pass(1) , [&] {
      EXPECT_TRUE(same(r.form.n, i16(1))) << c.what;
      EXPECT_TRUE(same(r.form.k, StateValue(int32_t{1000000}))) << c.what;
    });
    r.run();
    EXPECT_EQ(r.pass_frames(), c.frames) << c.what;
    EXPECT_TRUE(same(r.form.nm, c.nm)) << c.what;
  }
}

TEST(StartUpEvents, MouseStepMoveKeepsItsY) {
  Form1Run r(1);
  r.at(5, [&] { r.click(); r.move(0.1f, 9.0f); });
  r.at(Form1Run::after_pass(1), [&] {
    EXPECT_TRUE(same(r.form.yyy, StateValue(9.0f)));
    r.move(0.1f, 8.0f);  // above the Y moved to during start-up
    EXPECT_TRUE(same(r.form.n, i16(-2)));
  });
  r.run();
}

TEST(StartUpEvents, ClickDuringStartUpThenClickDuringPlaybackLeavesAllEmpty) {
  Form1Run r(6);
  r.at(3, [&] { r.click(); });
  r.at(Form1Run::after_pass(2), [&] {
    r.click();
    EXPECT_TRUE(r.form.n.is_empty());
    EXPECT_TRUE(r.form.m.is_empty());
    EXPECT_TRUE(r.form.mm.is_empty());
  });
  r.at(Form1Run::after_pass(4), [&] { r.key('*'); });
  r.run();
  // Runs until the second click, stands still, then one step forward.
  EXPECT_EQ(r.pass_frames(), (std::vector<int>{1, 2, 2, 2, 3, 3}));
}

// The transition table as an oracle: what one pass does to (l, n, m, mm).
struct Expected {
  int moved;
  StateValue n, m, mm;
};
Expected expected_pass(const StateValue& n, const StateValue& m, const StateValue& mm) {
  const bool running = m == i16(1) || mm == i16(1);
  if (n == i16(-1)) return {-2, i16(1), i16(1), i16(0)};
  if (n == i16(3)) return {+2, i16(1), i16(0), i16(1)};
  if (n == i16(-2)) return {running ? 0 : -1, i16(0), i16(0), i16(0)};
  if (n == i16(2)) return {running ? 0 : +1, i16(0), i16(0), i16(0)};
  if (m == i16(1)) return {-1, n, m, mm};
  return {n == i16(1) ? 1 : 0, n, m, mm};
}

TEST(Randomised, KeysMovesAndClicksKeepTheLoopConsistent) {
  const char keys[] = {'-', '+', ',', '/', '*', ' ', '.', 'q', '5'};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Form1Run r(500);
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Expected expected{};
    int frame_before = 0;
    r.platform.every([&](int processing) {
      const Form1& f = r.form;
      if (processing > 23) {
        const int frame = r.platform.shown().back();
        const double l = f.l.number();
        ASSERT_TRUE(l >= 0 && l <= 23 && l == std::floor(l)) << l;
        ASSERT_EQ(frame, static_cast<int>(l));
        ASSERT_FALSE(f.m == i16(1) && f.mm == i16(1));
        ASSERT_TRUE(f.n.is_empty() || f.n == i16(0) || f.n == i16(1)) << f.n.number();
        ASSERT_EQ(frame, mod24(frame_before + expected.moved));
        ASSERT_TRUE(same(f.n, expected.n));
        ASSERT_TRUE(same(f.m, expected.m));
        ASSERT_TRUE(same(f.mm, expected.mm));
        frame_before = frame;
      }
      for (int e = pick(0, 3); e > 0; --e) {
        switch (pick(0, 3)) {
          case 0: r.key(keys[pick(0, sizeof keys - 1)]); break;
          case 1: r.move(pick(0, 1480) / 100.0f, pick(0, 2860) / 100.0f); break;
          default: r.click(); break;
        }
      }
      const int16_t commands[] = {-1, 3, -2, 2};
      bool command = false;
      for (int16_t c : commands) command = command || f.n == i16(c);
      ASSERT_TRUE(command || f.n.is_empty() || f.n == i16(0) || f.n == i16(1));
      // Start-up sets n to 1 after its last processing, before the first pass.
      expected = processing == 23 ? expected_pass(i16(1), f.m, f.mm) : expected_pass(f.n, f.m, f.mm);
    });
    EXPECT_FALSE(r.run());
  }
}

}  // namespace
