#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A holder's picture as the window description stores it: a 32-bit
// little-endian length of the rest of the record, the tag 6C 74 00 00, a
// 32-bit little-endian count of the JPEG bytes, then the JPEG file from its
// start-of-image to its end-of-image marker. The length is the count plus 8.
inline constexpr uint8_t kPictureRecordTag[4] = {0x6C, 0x74, 0x00, 0x00};
inline constexpr size_t kPictureRecordHeader = 12;

// Appends one record holding `jpeg` to `out`.
void pack_picture_record(std::span<const uint8_t> jpeg, std::vector<uint8_t>& out);

// Reads the record at the start of `data` and returns its JPEG bytes; `size`
// receives the whole record's size. Every field is checked before use and
// nothing past `data` is read; a bad record raises a PlatformError naming
// `holder`.
std::span<const uint8_t> read_picture_record(std::span<const uint8_t> data, std::string_view holder,
                                             size_t* size = nullptr);
