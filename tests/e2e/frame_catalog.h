#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture.h"

// The frame pixels the viewer can put on screen, and a small probe that
// tells all of them apart.
class FrameCatalog {
 public:
  static constexpr int kCount = 24;
  // The frame's part inside the picture area's border: window pixel
  // (kInsideX + x, kInsideY + y) shows frame pixel (x, y).
  static constexpr int kInsideX = 2;
  static constexpr int kInsideY = 2;
  static constexpr int kVisibleWidth = 1014;
  static constexpr int kVisibleHeight = 734;

  // Decoded once per process from the committed frame files.
  static const FrameCatalog& get();

  const Picture& frame(int index) const { return *frames_[static_cast<size_t>(index)]; }

  // Frame rows whose visible parts, taken together, differ between every
  // two frames.
  std::span<const int> probe_rows() const { return probe_rows_; }
  // The frame whose probe rows are `rows` (visible width each, in probe
  // order), or nothing when the screen shows none of them.
  std::optional<int> identify(std::span<const uint32_t> rows) const;

 private:
  FrameCatalog();

  std::vector<IPictureDisp> frames_;
  std::vector<int> probe_rows_;
  std::vector<std::vector<uint32_t>> probes_;  // per frame, the probe rows' pixels
};
