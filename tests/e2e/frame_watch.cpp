#include "frame_watch.h"

#include <X11/Xatom.h>

#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto kLookInterval = 1ms;
// Enough frames that the looks at either end, each a little after its
// change, hardly weigh on the work per frame.
constexpr int kLearningFrames = 8;

// The process that owns `window`, as it names itself to window managers.
std::optional<pid_t> window_pid(Display* display, Window window) {
  const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<pid_t> pid;
  if (data && type == XA_CARDINAL && format == 32 && items == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<const long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

}  // namespace

std::optional<Clock::duration> FrameWatch::viewer_work() const {
  timespec t{};
  if (!viewer_clock_ || clock_gettime(*viewer_clock_, &t) != 0) return std::nullopt;
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::optional<int> FrameWatch::look() {
  const auto start_work = viewer_work();
  std::vector<uint32_t> rows;
  for (const int row : catalog_.probe_rows()) {
    const auto pixels = session_.read_pixels(FrameCatalog::kInsideX, FrameCatalog::kInsideY + row,
                                             FrameCatalog::kVisibleWidth, 1);
    if (pixels.empty()) return std::nullopt;
    rows.insert(rows.end(), pixels.begin(), pixels.end());
  }
  const auto end_work = viewer_work();
  const auto frame = catalog_.identify(rows);
  if (!frame) return std::nullopt;
  if (last_ && *frame != *last_) {
    const int step = (*frame - *last_ + FrameCatalog::kCount + 12) % FrameCatalog::kCount - 12;
    // A frame that came and went between the two reads had its whole busy
    // count done between them. Half a frame's work leaves room for the
    // viewer's core running faster than while the pace was learned.
    const bool close = frame_work_ > Clock::duration::zero() && last_look_start_work_ &&
                       end_work && *end_work - *last_look_start_work_ < frame_work_ / 2;
    pending_ = FrameChange{*last_, *frame, step, close};
  }
  last_ = frame;
  last_look_start_work_ = start_work;
  last_look_end_work_ = end_work;
  return frame;
}

std::optional<int> FrameWatch::current(Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    if (const auto frame = look()) return frame;
    std::this_thread::sleep_for(kLookInterval);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<FrameChange> FrameWatch::next_change(Clock::duration timeout) {
  pending_.reset();
  const auto deadline = Clock::now() + timeout;
  do {
    look();
    if (pending_) return std::exchange(pending_, std::nullopt);
    std::this_thread::sleep_for(kLookInterval);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<Clock::duration> FrameWatch::learn_start_pace(Clock::duration timeout) {
  if (!viewer_clock_) {
    const auto pid = window_pid(session_.display(), session_.window());
    clockid_t clock{};
    if (!pid || clock_getcpuclockid(*pid, &clock) != 0) return std::nullopt;
    viewer_clock_ = clock;
  }
  if (!next_change(timeout) || !last_look_end_work_) return std::nullopt;
  const auto from = *last_look_end_work_;
  // Frames moved, not changes seen: a frame the watcher missed still took
  // its work.
  int frames = 0;
  while (frames < kLearningFrames) {
    const auto change = next_change(timeout);
    if (!change || change->step <= 0 || !last_look_end_work_) return std::nullopt;
    frames += change->step;
  }
  const auto work = (*last_look_end_work_ - from) / frames;
  if (work <= Clock::duration::zero()) return std::nullopt;
  frame_work_ = work;
  return work;
}

std::optional<FrameWatch::Settled> FrameWatch::settle(Clock::duration hold,
                                                      Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!last_ && !current(timeout)) return std::nullopt;
  pending_.reset();
  Settled settled;
  auto quiet_since = viewer_work();
  if (!quiet_since) return std::nullopt;
  do {
    const bool seen = look().has_value();
    if (pending_) {
      settled.changes.push_back(*std::exchange(pending_, std::nullopt));
      if (!last_look_end_work_) return std::nullopt;
      quiet_since = *last_look_end_work_;
    } else if (seen && last_look_start_work_ && *last_look_start_work_ - *quiet_since >= hold) {
      // The look that found the frame unchanged began after that much work.
      settled.frame = *last_;
      return settled;
    }
    std::this_thread::sleep_for(kLookInterval);
  } while (Clock::now() < deadline);
  return std::nullopt;
}
