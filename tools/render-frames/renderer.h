#pragma once

#include "camera.h"
#include "image.h"
#include "scene.h"
#include "studio.h"

struct RenderOptions {
    int width = 1024;
    int height = 768;
    int threads = 1;
};

// Ray casts the scene with 4 x 4 samples a pixel. The picture depends only on
// the scene and size, never on the thread count.
RgbImage render(const Scene& scene, const Camera& camera, const LightRig& lights, const RenderOptions& options);
