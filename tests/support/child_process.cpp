/*
 * Spawns test helper processes and owns each child through its pid until it is reaped. `spawn`
 * builds the argument and environment arrays before `fork`, and the child arranges to die with its
 * parent. `wait` polls without blocking, while `stop` signals the child and then reaps it with a
 * blocking wait. A `pid_` of -1 means no child is owned; every path that reaps the child sets it
 * and records the peak memory. Moves hand over ownership, so only one object ever reaps a given
 * child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// A name containing a slash is used as given; otherwise the first executable match in PATH wins,
// with "/usr/bin:/bin" used when PATH is unset. With PATH "/a:/usr/bin", "Xvfb" tries "/a/Xvfb",
// then "/usr/bin/Xvfb". If nothing matches, the bare name is returned.
std::string find_in_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // When there is no colon, the last entry has been consumed and the loop ends.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return name;
}

}  // namespace

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> environment_with(std::vector<std::string> env, const std::string& name,
                                          std::optional<std::string> value) {
  // Matching on "name=" removes every duplicate of the variable but leaves longer names alone:
  // removing DISPLAY keeps DISPLAYX.
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name + "="); });
  if (value) env.push_back(name + "=" + *value);
  return env;
}

ChildProcess ChildProcess::spawn(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env, int stderr_fd, int pass_fd) {
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  const std::string program = find_in_path(argv.at(0));
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  // Captured before the fork so the child can tell whether its parent died before `prctl` took
  // effect.
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended between `fork` and `prctl`, the death signal will never come, so the
    // child quits itself.
    if (getppid() != parent) _exit(127);
    if (stderr_fd >= 0) dup2(stderr_fd, STDERR_FILENO);
    // Clearing FD_CLOEXEC keeps `pass_fd` open across `execve`, even when it was created
    // close-on-exec.
    if (pass_fd >= 0) fcntl(pass_fd, F_SETFD, 0);
    execve(program.c_str(), args.data(), vars.data());
    // Reached only when `execve` fails; exit code 127 reports that.
    _exit(127);
  }
  ChildProcess child;
  child.pid_ = pid;
  return child;
}

// The moved-from object gets -1, so its destructor neither kills nor reaps anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), max_rss_kib_(other.max_rss_kib_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Any child this object already owns is killed and reaped before it takes over the other one.
    stop(SIGKILL, 0s);
    pid_ = std::exchange(other.pid_, -1);
    max_rss_kib_ = other.max_rss_kib_;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(SIGKILL, 0s); }

void ChildProcess::signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

std::optional<int> ChildProcess::wait(Clock::duration timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    // The child was either reaped or cannot be waited for (an error other than EINTR). In both
    // cases it is no longer owned, but only a reap yields a status and a memory figure.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      if (r == -1) return std::nullopt;
      max_rss_kib_ = usage.ru_maxrss;
      return status;
    }
    // A zero timeout checks exactly once.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
}

void ChildProcess::stop(int signal, Clock::duration grace) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  // SIGKILL skips the grace period; a gentler signal that ends the child within `grace` needs
  // nothing more.
  if (signal != SIGKILL && wait(grace)) return;
  // `wait` may have given up the child through an error.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  rusage usage{};
  // A blocking reap, retried on EINTR, so the child never lingers as a zombie.
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  max_rss_kib_ = usage.ru_maxrss;
  pid_ = -1;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}
