#pragma once

#include <string>
#include <vector>

#include "child_process.h"

// A private Xvfb on the first free display, 24-bit deep so that XGetImage
// returns exactly the pixels written. Stopped when this object goes.
class XvfbServer {
 public:
  // `options` go to Xvfb after the usual ones. Throws std::runtime_error
  // saying why when no server could start.
  explicit XvfbServer(const std::vector<std::string>& options = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name, e.g. ":3".
  const std::string& display() const { return display_; }

 private:
  ChildProcess server_;
  std::string display_;
};
