/*
 * Builds the fixed view and lighting: one look_at camera and a key, fill and rim light with
 * normalised directions.
 */
#include "studio.h"

Camera studio_camera(int width, int height)
{
    return look_at({-9.7, 8.95, 9.8}, {1.75, 1.13, -0.2}, 37.0, width, height);
}

LightRig studio_lights()
{
    LightRig rig;
    rig.key = {normalize({-0.45, 0.85, 0.55}), {1.7, 1.5, 1.25}};
    rig.fill = {normalize({0.8, 0.25, 0.55}), {0.25, 0.32, 0.48}};
    rig.rim = {normalize({0.3, 0.55, -0.8}), {0.9, 0.95, 1.1}};
    return rig;
}
