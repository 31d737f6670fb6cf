/*
 * Implements the display-less test platform. It hands out 24 placeholder holder pictures, counts
 * event processings, runs the actions scheduled for each one, and appends every call the form
 * makes to log. A run stops by exception: end_process throws ProgramEnded, and going past
 * last_processing throws ScriptEnded, and run catches both.
 */
#include "scripted_platform.h"

#include <algorithm>

ScriptedPlatform::ScriptedPlatform(int last_processing)
    : pictures_(24), last_processing_(last_processing) {
  // Pictures without pixels: the form only passes references around.
  for (auto& p : pictures_) {
    p.width = kFrameWidth;
    p.height = kFrameHeight;
    // Aliasing shared_ptr with no owner: it points at p without owning it. This works because
    // pictures_ is sized once in the initialiser, so its elements never move while holders_
    // exists.
    holders_.push_back(std::shared_ptr<const Picture>(std::shared_ptr<void>(), &p));
  }
}

void ScriptedPlatform::at(int processing, std::function<void()> action) {
  script_[processing].push_back(std::move(action));
}

bool ScriptedPlatform::run(FormEvents& form) {
  try {
    // When activate returns normally, run also reports false.
    form.activate();
  } catch (const ProgramEnded&) {
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
  return false;
}

int ScriptedPlatform::frame_of(const IPictureDisp& picture) const {
  // shared_ptr equality compares the pointers, so only the exact holder objects match; any other
  // picture gives -1.
  const auto it = std::find(holders_.begin(), holders_.end(), picture);
  return it == holders_.end() ? -1 : static_cast<int>(it - holders_.begin());
}

std::vector<int> ScriptedPlatform::shown() const {
  std::vector<int> frames;
  for (const auto& r : log) {
    if (r.call == Call::set_picture) frames.push_back(static_cast<int>(r.value));
  }
  return frames;
}

IPictureDisp ScriptedPlatform::image_picture(int number) {
  holders_fetched.push_back(number);
  // number runs from 1 to 24; vector::at throws std::out_of_range outside that range.
  return holders_.at(number - 1);
}

CallStatus ScriptedPlatform::set_picture1_picture(const IPictureDisp& picture) {
  // The pass after the last processing is not begun.
  if (processings_ > 0 && processings_ == last_processing_) throw ScriptEnded{};
  log.push_back({Call::set_picture, frame_of(picture)});
  return set_picture_status;
}

void ScriptedPlatform::do_events() {
  // Throws before counting, so processings_ never exceeds last_processing_; the every check then
  // runs before that processing's scheduled actions.
  if (processings_ == last_processing_) throw ScriptEnded{};
  ++processings_;
  log.push_back({Call::do_events, processings_});
  if (every_) every_(processings_);
  if (const auto it = script_.find(processings_); it != script_.end()) {
    for (auto& action : it->second) action();
  }
}

void ScriptedPlatform::busy_count(uint64_t passes) {
  // Clamped so a count like the uint64 maximum still fits the signed log value.
  log.push_back({Call::busy_count, static_cast<int64_t>(std::min<uint64_t>(passes, INT64_MAX))});
}

CallStatus ScriptedPlatform::cls() {
  log.push_back({Call::cls, 0});
  return cls_status;
}

void ScriptedPlatform::end_process() {
  log.push_back({Call::end, 0});
  throw ProgramEnded{};
}
