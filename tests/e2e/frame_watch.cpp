#include "frame_watch.h"

#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Even at the start pace on a fast machine a frame stays up for tens of
// milliseconds, so two looks this close cannot straddle a whole frame.
constexpr auto kCloseGap = 12ms;
constexpr auto kLookInterval = 1ms;

}  // namespace

std::optional<int> FrameWatch::look() {
  const auto start = Clock::now();
  std::vector<uint32_t> rows;
  for (const int row : catalog_.probe_rows()) {
    const auto pixels = session_.read_pixels(FrameCatalog::kInsideX, FrameCatalog::kInsideY + row,
                                             FrameCatalog::kVisibleWidth, 1);
    if (pixels.empty()) return std::nullopt;
    rows.insert(rows.end(), pixels.begin(), pixels.end());
  }
  const auto frame = catalog_.identify(rows);
  if (!frame) return std::nullopt;
  if (last_ && *frame != *last_) {
    const int step = (*frame - *last_ + FrameCatalog::kCount + 12) % FrameCatalog::kCount - 12;
    pending_ = FrameChange{*last_, *frame, step, Clock::now() - last_look_start_ <= kCloseGap};
  }
  last_ = frame;
  last_look_start_ = start;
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

std::optional<FrameWatch::Settled> FrameWatch::settle(Clock::duration hold,
                                                      Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!last_ && !current(timeout)) return std::nullopt;
  pending_.reset();
  Settled settled;
  auto quiet_since = Clock::now();
  do {
    const bool seen = look().has_value();
    if (pending_) {
      settled.changes.push_back(*std::exchange(pending_, std::nullopt));
      quiet_since = Clock::now();
    } else if (seen && Clock::now() - quiet_since >= hold) {
      settled.frame = *last_;
      return settled;
    }
    std::this_thread::sleep_for(kLookInterval);
  } while (Clock::now() < deadline);
  return std::nullopt;
}
