/*
 * Loads test inputs whole and names the frame files of a directory.
 */
#include "frame_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path frame_file(const std::filesystem::path& dir, int index) {
  char name[32];
  // Pads the index to two digits: 7 gives frame-07.jpg, while 123 gives frame-123.jpg without
  // being cut.
  std::snprintf(name, sizeof name, "frame-%02d.jpg", index);
  return dir / name;
}
