#include "viewer_test.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

void expect_clean_exit(std::optional<int> status) {
  ASSERT_TRUE(status) << "the viewer did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

struct Action {
  const char* name;
  std::function<void(XSession&)> act;
};

void PrintTo(const Action& action, std::ostream* out) { *out << action.name; }

std::string action_name(const ::testing::TestParamInfo<Action>& info) { return info.param.name; }

class ExitTest : public ViewerTest, public ::testing::WithParamInterface<Action> {};

TEST_P(ExitTest, EndsWithStatusZero) {
  wait_until_playing();
  GetParam().act(session_);
  expect_clean_exit(session_.wait_for_viewer_exit(kPatience));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitTest,
    ::testing::Values(Action{"Escape", [](XSession& s) { s.type(XK_Escape); }},
                      // Ctrl+[ types Escape under X11.
                      Action{"ControlBracket",
                             [](XSession& s) { s.type_with_control(XK_bracketleft); }},
                      Action{"DoubleClick",
                             [](XSession& s) {
                               s.click(300, 300);
                               s.click(300, 300);
                             }}),
    action_name);

// Two presses too far apart in place or in time are two single clicks: step
// mode goes on and off again, and the animation runs on. The time is the X
// server's: with the pointer resting on the picture since launch the frames
// run at the start pace, and the viewer reads its events only once a pass,
// however late.
class TwoClicksTest : public ViewerTest, public ::testing::WithParamInterface<Action> {};

TEST_P(TwoClicksTest, AreNoDoubleClick) {
  wait_until_playing();
  GetParam().act(session_);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(watch_.next_change(kPatience)) << "the viewer stopped";
  session_.type(XK_Escape);
  expect_clean_exit(session_.wait_for_viewer_exit(kPatience));
}

INSTANTIATE_TEST_SUITE_P(Apart, TwoClicksTest,
                         ::testing::Values(Action{"TwentyPixels",
                                                  [](XSession& s) {
                                                    s.click(300, 300);
                                                    s.click(320, 300);
                                                  }},
                                           Action{"HalfASecondAndMore",
                                                  [](XSession& s) {
                                                    s.click_here();
                                                    s.click_here(520);
                                                  }}),
                         action_name);

struct Ended {
  std::optional<int> status;
  std::string message;  // what it wrote on stderr
};

// Runs `argv` with `env` until it ends, taking what it writes on stderr.
Ended run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  auto child = ChildProcess::spawn(argv, env, fds[1]);
  close(fds[1]);
  Ended ended;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) ended.message.append(buffer, n);
  close(fds[0]);
  ended.status = child.wait(kPatience);
  return ended;
}

void expect_status_and_one_line(const Ended& ended, int status, std::string_view start) {
  ASSERT_TRUE(ended.status) << "the viewer did not end";
  ASSERT_TRUE(WIFEXITED(*ended.status)) << "ended by signal " << WTERMSIG(*ended.status);
  EXPECT_EQ(WEXITSTATUS(*ended.status), status) << ended.message;
  EXPECT_TRUE(ended.message.starts_with(start)) << ended.message;
  EXPECT_EQ(std::count(ended.message.begin(), ended.message.end(), '\n'), 1) << ended.message;
  EXPECT_TRUE(ended.message.ends_with("\n")) << ended.message;
}

// No display, or a video driver that would show no window: a clear line
// naming what was tried, and status 2.
TEST(NoDisplayTest, ExitsWithStatusTwoAndOneLine) {
  struct Case {
    std::optional<std::string> sdl_driver, wayland_display;
    std::string_view names;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "DISPLAY is not set"},
      {std::nullopt, "nonsense", "Wayland display \"nonsense\""},
      {"dummy", std::nullopt, "\"dummy\""},
      {"offscreen", std::nullopt, "\"offscreen\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sdl_driver.value_or("no driver asked") + ", WAYLAND_DISPLAY " +
                 c.wayland_display.value_or("unset"));
    auto env = environment_with(current_environment(), "DISPLAY", std::nullopt);
    env = environment_with(std::move(env), "WAYLAND_DISPLAY", c.wayland_display);
    env = environment_with(std::move(env), "SDL_VIDEODRIVER", c.sdl_driver);
    const auto ended = run_to_end({VIEWER_EXE}, env);
    expect_status_and_one_line(ended, 2, "engine-viewer: cannot open a display: ");
    EXPECT_NE(ended.message.find(c.names), std::string::npos) << ended.message;
  }
}

// A run-time error ends the program with one line and status 1: here the
// memory for the decoded frames is refused.
TEST(RunTimeErrorTest, ExitsWithStatusOneAndOneLine) {
  const auto ended = run_to_end({"sh", "-c", "ulimit -v 65536 && exec \"$0\"", VIEWER_EXE},
                                current_environment());
  expect_status_and_one_line(ended, 1, "engine-viewer: run-time error: out of memory");
  EXPECT_NE(ended.message.find("72 MiB"), std::string::npos) << ended.message;
}

}  // namespace
