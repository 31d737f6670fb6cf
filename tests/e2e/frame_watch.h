#pragma once

#include <optional>
#include <vector>

#include "frame_catalog.h"
#include "x_session.h"

struct FrameChange {
  int from = 0;
  int to = 0;
  int step = 0;  // to - from, wrapped into [-12, 11]
  // The looks before and after were so close together that no frame can
  // have come and gone between them unseen; only then does `step` tell how
  // far the viewer moved.
  bool seen_closely = false;
};

// Follows the frame on the viewer's screen by looking at it often.
class FrameWatch {
 public:
  explicit FrameWatch(XSession& session) : session_(session), catalog_(FrameCatalog::get()) {}

  // One look; nothing when the screen shows no frame (not yet, or the
  // window has gone).
  std::optional<int> look();
  // The frame on screen, looking again through unreadable moments.
  std::optional<int> current(Clock::duration timeout);
  // The next time the frame on screen differs from the last one seen.
  std::optional<FrameChange> next_change(Clock::duration timeout);

  struct Settled {
    int frame = 0;
    std::vector<FrameChange> changes;  // on the way, oldest first
  };
  // Looks until the frame has stayed the same for `hold`.
  std::optional<Settled> settle(Clock::duration hold, Clock::duration timeout);

 private:
  XSession& session_;
  const FrameCatalog& catalog_;
  std::optional<int> last_;
  Clock::time_point last_look_start_;
  std::optional<FrameChange> pending_;
};
