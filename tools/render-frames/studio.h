#pragma once

#include "camera.h"
#include "vec3.h"

#include <array>

struct Light {
    Vec3 direction;  // towards the light
    Vec3 colour;
};

// Warm key (the one that casts shadows), cool fill and a rim light from behind.
struct LightRig {
    Light key;
    Light fill;
    Light rim;
};

Camera studio_camera(int width, int height);
LightRig studio_lights();
