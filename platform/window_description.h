#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What the platform builds a form from. Sizes are in twips, 15 to a pixel.
inline constexpr int kTwipsPerPixel = 15;

struct UserScale {
  float left = 0, top = 0, width = 0, height = 0;
};

struct PictureBoxDescription {
  std::string_view name;
  int width_twips = 0;    // aligned to the top: the client area's width
  int height_twips = 0;
  int border_pixels = 0;  // sunken edge on every side
  UserScale scale;        // over the inside
};

struct WindowDescription {
  std::string_view name;
  std::string_view title;
  int client_width_twips = 0;
  int client_height_twips = 0;
  UserScale scale;
  PictureBoxDescription picture;
  // The frame holders' names ("Image1" ...), in the description's own order,
  // which decides nothing: holders are found by name.
  std::span<const std::string_view> holders;
  // Their picture records, packed back to back in the order of the holders'
  // numbers: the first belongs to Image1.
  std::span<const uint8_t> holder_records;
};
