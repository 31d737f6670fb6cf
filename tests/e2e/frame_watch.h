#pragma once

#include <time.h>

#include <optional>
#include <vector>

#include "frame_catalog.h"
#include "x_session.h"

struct FrameChange {
  int from = 0;
  int to = 0;
  int step = 0;  // to - from, wrapped into [-12, 11]
  // Between the looks before and after, the viewer did less work than one
  // frame takes at the start pace, so no frame at that pace can have come
  // and gone unseen; only then does `step` tell how far the viewer moved.
  bool seen_closely = false;
};

// Follows the frame on the viewer's screen by looking at it often.
//
// Whether a frame can have slipped by between two looks, or the animation
// has come to rest, depends on how far the viewer got, not on how long the
// watcher waited: on a busy machine either of them may wait for a core.
// So both are judged by the work the viewer did, its CPU time, which a
// frame's busy count fixes whatever else runs.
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

  // Learns the viewer's work per frame from the running animation, which
  // must be at its start pace; nothing is seen closely, and nothing
  // settles, before. Nothing when the animation does not run forward or
  // the viewer's work cannot be read.
  std::optional<Clock::duration> learn_start_pace(Clock::duration timeout);

  struct Settled {
    int frame = 0;
    std::vector<FrameChange> changes;  // on the way, oldest first
  };
  // Looks until the frame has stayed the same while the viewer did `hold`
  // of work.
  std::optional<Settled> settle(Clock::duration hold, Clock::duration timeout);

 private:
  // The viewer's CPU time so far; nothing before the pace is learned or
  // once the viewer has gone.
  std::optional<Clock::duration> viewer_work() const;

  XSession& session_;
  const FrameCatalog& catalog_;
  std::optional<clockid_t> viewer_clock_;
  Clock::duration frame_work_{};  // per frame at the start pace, once learned
  std::optional<int> last_;
  std::optional<Clock::duration> last_look_start_work_;
  std::optional<Clock::duration> last_look_end_work_;
  std::optional<FrameChange> pending_;
};
