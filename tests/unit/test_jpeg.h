#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Encodes a w x h picture whose pixel (x, y) is rgb(x, y) as 0xRRGGBB.
std::vector<uint8_t> encode_test_jpeg(int w, int h, const std::function<uint32_t(int, int)>& rgb,
                                      int quality = 95);
