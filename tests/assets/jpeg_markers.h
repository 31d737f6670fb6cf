#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One marker of a JPEG stream and its segment body (without the length field).
// Standalone markers (SOI, EOI, RSTn) have an empty body.
struct JpegSegment {
    std::uint8_t marker = 0;
    std::vector<std::uint8_t> body;
};

struct JpegStream {
    std::vector<JpegSegment> segments;  // in file order; RSTn found in scan data are listed too
    std::size_t trailing_bytes = 0;     // bytes after EOI
};

// Splits a JPEG file into its markers, skipping entropy-coded data.
// Throws std::runtime_error on a malformed stream.
JpegStream split_jpeg(const std::vector<std::uint8_t>& bytes);
