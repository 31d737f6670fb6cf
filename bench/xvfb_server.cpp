/*
 * Starts a private Xvfb with -displayfd, reads the display number it writes into a pipe, and keeps
 * the process id so the destructor can stop and reap the server.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

XvfbServer::XvfbServer() {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 copy on descriptor 3 does not carry
  // the flag, so only that copy survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  // Only the write end may reach Xvfb; -displayfd writes the chosen number there.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  const int err = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or a server that dies would never give the read end an
  // end of file.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    pid_ = -1;
    throw std::runtime_error("cannot run Xvfb (Debian package xvfb): " + std::string(std::strerror(err)));
  }

  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  for (;;) {
    // Each byte is awaited for up to 10 s; a timeout, poll error, end of file or newline ends the
    // number.
    if (poll(&p, 1, 10000) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Stops and reaps the server before throwing.
  if (number.empty()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("Xvfb started but gave no display number (is Xvfb installed and working?)");
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}
