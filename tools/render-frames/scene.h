#pragma once

#include "solid.h"
#include "vec3.h"

#include <vector>

struct Material {
    Vec3 diffuse;       // linear albedo
    Vec3 specular;      // reflectance at normal incidence
    double shininess = 32.0;
    double reflection = 0.0;  // weight of the mirrored studio lights
};

struct Scene {
    std::vector<Material> materials;
    std::vector<Solid> solids;
};
