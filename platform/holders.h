#pragma once

#include <vector>

#include "picture.h"
#include "window_description.h"

// The JPEG of every frame holder of `description`, by number: the first is
// Image1's. Checks that the listed holders are exactly Image1 to ImageN,
// each once, and reads and checks their N picture records; anything amiss
// raises a PlatformError naming the holder.
std::vector<JpegSource> holder_sources(const WindowDescription& description);
