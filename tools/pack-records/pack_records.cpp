/*
 * Reads each JPEG file named after the output path and appends it to one in-memory buffer with
 * pack_picture_record. It then writes the buffer to the output path, replacing any existing file.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture_record.h"

// pack-records OUT JPEG...: writes the JPEGs, in the order given, as picture
// records back to back.
int main(int argc, char** argv) {
  // Needs an output path and at least one JPEG; exit code 2 means usage, 1 means a read or write
  // failure.
  if (argc < 3) {
    std::fprintf(stderr, "usage: pack-records OUT JPEG...\n");
    return 2;
  }
  std::vector<uint8_t> out;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> jpeg{std::istreambuf_iterator<char>(in), {}};
    // An unopened file reads as empty, so is_open is what catches a missing input.
    if (!in.is_open() || in.bad()) {
      std::fprintf(stderr, "pack-records: cannot read %s\n", argv[i]);
      return 1;
    }
    pack_picture_record(jpeg, out);
  }
  // The output is opened only after every input has been read, so a read failure writes no file.
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "pack-records: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
