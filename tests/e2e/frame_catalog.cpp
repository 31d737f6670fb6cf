/*
 * Decodes the committed frame files once per process and picks a few rows that, taken together,
 * tell every pair of frames apart. It stores each frame's pixels on those rows, so that pixels
 * read from the screen can be matched back to a frame index.
 */
#include "frame_catalog.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "frame_files.h"

namespace {

// Only the visible width is compared, because pixels beyond it never reach the window.
bool rows_equal(const Picture& a, const Picture& b, int row) {
  for (int x = 0; x < FrameCatalog::kVisibleWidth; ++x) {
    if (a.pixel(x, row) != b.pixel(x, row)) return false;
  }
  return true;
}

}  // namespace

const FrameCatalog& FrameCatalog::get() {
  static const FrameCatalog catalog;
  return catalog;
}

FrameCatalog::FrameCatalog() {
  std::vector<std::vector<uint8_t>> files;
  std::vector<JpegSource> sources;
  for (int i = 0; i < kCount; ++i) files.push_back(read_file(frame_file(FRAMES_DIR, i)));
  for (int i = 0; i < kCount; ++i) sources.push_back({"frame " + std::to_string(i), files[i]});
  frames_ = decode_pictures(sources);

  // Rows from the middle outwards, each kept if it separates a pair of
  // frames that the rows kept so far do not.
  std::vector<std::pair<int, int>> unseparated;
  for (int a = 0; a < kCount; ++a) {
    for (int b = a + 1; b < kCount; ++b) unseparated.emplace_back(a, b);
  }
  for (int offset = 0; offset < kVisibleHeight && !unseparated.empty(); ++offset) {
    // Rows alternate outward from the middle: with a height of 734, offsets 0, 1, 2 and 3 give
    // rows 367, 366, 368 and 365.
    const int row = kVisibleHeight / 2 + (offset % 2 ? -(offset + 1) / 2 : offset / 2);
    // Pairs that differ on this row are removed, and split counts them, so a row is kept only if
    // it separates a pair that is still unresolved.
    const auto split = std::erase_if(unseparated, [&](const auto& pair) {
      return !rows_equal(frame(pair.first), frame(pair.second), row);
    });
    if (split > 0) probe_rows_.push_back(row);
  }
  if (!unseparated.empty()) throw std::runtime_error("two frames look the same on screen");

  for (int i = 0; i < kCount; ++i) {
    std::vector<uint32_t> probe;
    for (const int row : probe_rows_) {
      for (int x = 0; x < kVisibleWidth; ++x) probe.push_back(frame(i).pixel(x, row));
    }
    probes_.push_back(std::move(probe));
  }
}

std::optional<int> FrameCatalog::identify(std::span<const uint32_t> rows) const {
  for (int i = 0; i < kCount; ++i) {
    // The probes are pairwise distinct by construction, so at most one frame can match.
    if (std::ranges::equal(rows, probes_[static_cast<size_t>(i)])) return i;
  }
  return std::nullopt;
}
