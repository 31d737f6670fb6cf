#pragma once

#include "window_description.h"

// The viewer's one window as the platform builds it, its frames included.
const WindowDescription& form1_description();
