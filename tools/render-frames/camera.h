#pragma once

#include "vec3.h"

// Pinhole camera; pixel coordinates run from the top-left corner of the image.
struct Camera {
    Vec3 eye;
    Vec3 forward;
    Vec3 right;
    Vec3 up;
    double focal = 1.0;  // in pixels
    double centre_x = 0.0;
    double centre_y = 0.0;

    Vec3 ray_direction(double px, double py) const
    {
        return normalize(forward * focal + right * (px - centre_x) - up * (py - centre_y));
    }

    // False when p is not in front of the camera.
    bool project(const Vec3& p, double& px, double& py) const
    {
        const Vec3 rel = p - eye;
        const double depth = dot(rel, forward);
        if (depth <= 1e-6) return false;
        px = centre_x + focal * dot(rel, right) / depth;
        py = centre_y - focal * dot(rel, up) / depth;
        return true;
    }
};

inline Camera look_at(const Vec3& eye, const Vec3& target, double vertical_fov_degrees, int width, int height)
{
    Camera c;
    c.eye = eye;
    c.forward = normalize(target - eye);
    c.right = normalize(cross(c.forward, Vec3{0.0, 1.0, 0.0}));
    c.up = cross(c.right, c.forward);
    c.focal = 0.5 * height / std::tan(0.5 * vertical_fov_degrees * 3.141592653589793 / 180.0);
    c.centre_x = 0.5 * width;
    c.centre_y = 0.5 * height;
    return c;
}
