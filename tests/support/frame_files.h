#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The whole file at `path`; throws std::runtime_error when it cannot be read,
// so a missing frame fails loudly instead of looking like an empty one.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// Where frame `index` (0 to 23) lies in `dir`: dir/frame-07.jpg and so on.
std::filesystem::path frame_file(const std::filesystem::path& dir, int index);
