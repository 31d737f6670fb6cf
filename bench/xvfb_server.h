#pragma once

#include <string>
#include <sys/types.h>

// A private Xvfb on the first free display, 24-bit deep so that XGetImage
// returns exactly the pixels written. Stopped when this object goes.
class XvfbServer {
 public:
  // Throws std::runtime_error saying why when no server could start.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name, e.g. ":3".
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
