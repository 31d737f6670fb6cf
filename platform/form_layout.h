#pragma once

#include "window_description.h"

// The pixel geometry of a form and its top-aligned picture area, derived
// from the description.
struct FormLayout {
  int client_width = 0;
  int client_height = 0;
  int picture_width = 0;    // the picture area, border included
  int picture_height = 0;
  int border = 0;
  int inside_width = 0;     // the picture area's inside
  int inside_height = 0;
  int visible_inside_height = 0;  // rows of the inside within the client area
  UserScale scale;                // the picture area's user scale

  // A point p pixels right of and q pixels below the inside's top-left
  // corner, in the picture area's user scale; not clamped.
  float user_x(int p) const {
    return static_cast<float>(static_cast<double>(p) * scale.width / inside_width + scale.left);
  }
  float user_y(int q) const {
    return static_cast<float>(static_cast<double>(q) * scale.height / inside_height + scale.top);
  }
};

inline FormLayout form_layout(const WindowDescription& d) {
  FormLayout l;
  l.client_width = d.client_width_twips / kTwipsPerPixel;
  l.client_height = d.client_height_twips / kTwipsPerPixel;
  l.picture_width = l.client_width;  // aligned to the top: full client width
  l.picture_height = d.picture.height_twips / kTwipsPerPixel;
  l.border = d.picture.border_pixels;
  l.inside_width = l.picture_width - 2 * l.border;
  l.inside_height = l.picture_height - 2 * l.border;
  l.visible_inside_height = (l.client_height < l.picture_height - l.border ? l.client_height
                                                                           : l.picture_height - l.border) -
                            l.border;
  l.scale = d.picture.scale;
  return l;
}
