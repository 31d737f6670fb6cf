#include "viewer_test.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

using ExitTest = ViewerTest;

void expect_clean_exit(std::optional<int> status) {
  ASSERT_TRUE(status) << "the viewer did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(ExitTest, EscapeEndsWithStatusZero) {
  wait_until_playing();
  session_.type(XK_Escape);
  expect_clean_exit(session_.wait_for_viewer_exit(kPatience));
}

TEST_F(ExitTest, DoubleClickOnThePictureEndsWithStatusZero) {
  wait_until_playing();
  session_.click(300, 300);
  session_.click(300, 300);
  expect_clean_exit(session_.wait_for_viewer_exit(kPatience));
}

TEST_F(ExitTest, TwoClicksApartAreNoDoubleClick) {
  wait_until_playing();
  session_.click(300, 300);
  session_.click(320, 300);
  // Two single clicks: step mode goes on and off again, and the animation
  // runs on.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(watch_.next_change(kPatience)) << "the viewer stopped";
  session_.type(XK_Escape);
  expect_clean_exit(session_.wait_for_viewer_exit(kPatience));
}

TEST(NoDisplayTest, ExitsWithStatusTwoAndOneLine) {
  auto env = environment_with(current_environment(), "DISPLAY", std::nullopt);
  env = environment_with(std::move(env), "WAYLAND_DISPLAY", std::nullopt);
  env = environment_with(std::move(env), "SDL_VIDEODRIVER", std::nullopt);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  auto viewer = ChildProcess::spawn({VIEWER_EXE}, env, fds[1]);
  close(fds[1]);
  const auto status = viewer.wait(kPatience);

  std::string message;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(fds[0]);

  ASSERT_TRUE(status) << "the viewer did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  EXPECT_TRUE(message.starts_with("engine-viewer: cannot open a display: ")) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_TRUE(message.ends_with("\n")) << message;
}

}  // namespace
