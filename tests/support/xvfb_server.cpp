/*
 * Starts Xvfb with -displayfd so that it picks a free display and writes that display's number to
 * a pipe. The constructor waits up to 60 s for the line holding the number. Xvfb's stderr goes to
 * a temporary file, which is read only to explain a failed start. The destructor sends SIGTERM,
 * allows 5 s, then kills the server.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Reads until end of file or error, so a failing read simply ends the text.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

XvfbServer::XvfbServer(const std::vector<std::string>& options) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of other children; `spawn` clears the flag on the write
  // end for Xvfb alone.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Xvfb chatters about its keymap on every start; keep its words for when
  // it fails.
  FILE* log = std::tmpfile();
  std::vector<std::string> command = {XVFB_EXE, "-displayfd", std::to_string(fds[1]), "-screen",
                                      "0",      "1280x1024x24", "-nolisten", "tcp"};
  command.insert(command.end(), options.begin(), options.end());
  server_ = ChildProcess::spawn(command, current_environment(), log ? fileno(log) : -1, fds[1]);
  // Once the parent holds no write end, Xvfb exiting makes `read` return 0 and ends the wait
  // early.
  close(fds[1]);

  // Xvfb writes the display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + 60s;
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The 100 ms poll lets the deadline be checked even while nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  const bool started = number.find('\n') != std::string::npos;
  std::string why;
  if (log) {
    if (!started) {
      std::rewind(log);
      why = read_all(fileno(log));
    }
    // Closing the temporary file deletes it; Xvfb's stderr keeps its own descriptor.
    std::fclose(log);
  }
  if (!started) throw std::runtime_error("Xvfb did not report a display: " + why);
  char name[32];
  // `atoi` reads the leading digits, so "3\n" becomes ":3".
  std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
  display_ = name;
}

XvfbServer::~XvfbServer() { server_.stop(SIGTERM, 5s); }
