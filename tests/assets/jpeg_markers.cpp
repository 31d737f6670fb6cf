/*
 * Walks a JPEG byte buffer marker by marker, recording each marker and its segment body in a
 * JpegStream in file order. After each SOS segment it skips the entropy-coded scan data but still
 * records any restart markers found inside it. Parsing ends at EOI, where the leftover byte count
 * is stored, and any structural error throws std::runtime_error.
 */
#include "jpeg_markers.h"

#include <stdexcept>

namespace {

constexpr std::uint8_t soi = 0xD8;
constexpr std::uint8_t eoi = 0xD9;
constexpr std::uint8_t sos = 0xDA;

bool is_restart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

}  // namespace

JpegStream split_jpeg(const std::vector<std::uint8_t>& bytes)
{
    JpegStream stream;
    const std::size_t size = bytes.size();
    // The buffer must begin with the two-byte SOI marker, which is recorded with an empty body.
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != soi) throw std::runtime_error("no SOI at start");
    stream.segments.push_back({soi, {}});
    std::size_t pos = 2;
    while (true) {
        // Every segment must start at a 0xFF byte; any further 0xFF bytes before the marker code
        // are fill and are skipped.
        if (pos >= size || bytes[pos] != 0xFF) throw std::runtime_error("marker expected");
        while (pos < size && bytes[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= size) throw std::runtime_error("truncated marker");
        const std::uint8_t marker = bytes[pos++];
        if (marker == eoi) {
            stream.segments.push_back({marker, {}});
            stream.trailing_bytes = size - pos;
            return stream;
        }
        if (marker == soi || is_restart(marker) || marker == 0x00)
            throw std::runtime_error("unexpected standalone marker");
        if (pos + 2 > size) throw std::runtime_error("truncated length");
        // The length is big-endian and counts its own two bytes, so the body is length minus 2
        // bytes; for example, bytes 0x00 0x10 give 16, a 14-byte body starting at pos + 2.
        const std::size_t length = static_cast<std::size_t>(bytes[pos]) << 8 | bytes[pos + 1];
        if (length < 2 || pos + length > size) throw std::runtime_error("bad segment length");
        stream.segments.push_back({marker, {bytes.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(pos + length)}});
        pos += length;
        if (marker != sos) continue;

        // Entropy-coded data: 0xFF 0x00 is a stuffed byte, RSTn belongs to the scan.
        while (true) {
            // Each step inspects a byte pair, so a scan that is not followed by a marker throws
            // instead of reading past the end.
            if (pos + 1 >= size) throw std::runtime_error("scan data runs off the end");
            if (bytes[pos] != 0xFF) {
                ++pos;
                continue;
            }
            const std::uint8_t next = bytes[pos + 1];
            // An 0xFF 0x00 pair is a stuffed data byte and is skipped whole; for 0xFF 0xFF only
            // one byte is skipped, so the second 0xFF is checked again as a possible marker start.
            if (next == 0x00 || next == 0xFF) {
                pos += next == 0x00 ? 2 : 1;
            } else if (is_restart(next)) {
                stream.segments.push_back({next, {}});
                pos += 2;
            } else {
                // Any other marker ends the scan, with pos left on its 0xFF so the outer loop
                // reads it as the next segment.
                break;
            }
        }
    }
}
