#pragma once

#include "image.h"

#include <string>

// Baseline JFIF at 96 dpi with 4:2:0 chroma and no extra segments.
// Throws std::runtime_error when the file cannot be written.
void write_jpeg(const std::string& path, const RgbImage& image, int quality);
