#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// The environment of this process with `name` set to `value`, or removed
// when there is no value.
std::vector<std::string> environment_with(std::vector<std::string> env, const std::string& name,
                                          std::optional<std::string> value);
std::vector<std::string> current_environment();

// A child process. Dropping it kills and reaps it; it also dies with us, so
// a test killed on timeout leaves no server or viewer behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  // `argv[0]` without a slash is looked up in PATH. `stderr_fd` replaces the
  // child's stderr when not negative; `pass_fd` is left open across exec.
  static ChildProcess spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            int stderr_fd = -1, int pass_fd = -1);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool running() const { return pid_ > 0; }
  void signal(int signal) const;
  // The wait status once the child has ended, or nothing if it still runs
  // after `timeout`.
  std::optional<int> wait(Clock::duration timeout);
  // Asks politely, then insists after `grace`.
  void stop(int signal, Clock::duration grace);
  // Peak resident memory of the ended child.
  double peak_rss_mib() const { return static_cast<double>(max_rss_kib_) / 1024.0; }

 private:
  pid_t pid_ = -1;
  long max_rss_kib_ = 0;
};

// "exit 0", "signal Killed" and the like.
std::string describe_status(int status);
