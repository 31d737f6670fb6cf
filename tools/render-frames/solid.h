#pragma once

#include "vec3.h"

#include <array>
#include <cstdint>

// A convex piece is the intersection of a few constraints; round holes can be
// subtracted from it. Every machine part is one or a union of such pieces, which
// keeps ray hits, normals and distances analytic.
enum class ConstraintKind : std::uint8_t { slab, half_space, cylinder };

struct Constraint {
    ConstraintKind kind = ConstraintKind::slab;
    // slab: lo <= dot(axis, p) <= hi; half_space: dot(axis, p) <= hi;
    // cylinder: distance from the line (point, axis) <= hi.
    Vec3 axis;
    Vec3 point;
    double lo = 0.0;
    double hi = 0.0;
    // False for faces that only exist where pieces of a union meet: no edge
    // rounding against them.
    bool rounded = true;
};

struct Bore {
    Vec3 point;
    Vec3 axis;
    double radius = 0.0;
};

enum class Pattern : std::uint8_t { none, piston_rings };

struct Solid {
    static constexpr int max_constraints = 6;
    static constexpr int max_bores = 6;

    std::array<Constraint, max_constraints> constraints{};
    std::array<Bore, max_bores> bores{};
    int constraint_count = 0;
    int bore_count = 0;

    Vec3 bound_center;
    double bound_radius = 0.0;

    int material = 0;
    double bevel = 0.0;  // radius of the rounding painted onto edges
    Pattern pattern = Pattern::none;
    double pattern_ref = 0.0;  // pattern origin, e.g. the piston crown height

    Solid& add(const Constraint& c);
    Solid& add_bore(const Bore& b);
};

// Surface that a ray entered through: a constraint index, or a bore.
struct SurfaceId {
    std::int16_t index = -1;
    bool bore = false;
    bool low_side = false;  // slabs: entered through the lo face
};

struct SolidHit {
    double t = 0.0;
    SurfaceId surface;
};

// Nearest entry of the ray o + t d with t in (t_min, t_max).
bool intersect(const Solid& s, const Vec3& o, const Vec3& d, double t_min, double t_max, SolidHit& hit);

// Signed distance bound: negative inside, never larger than the true distance.
double distance(const Solid& s, const Vec3& p);

// Shading normal at a hit point, with the edges near it rounded.
Vec3 surface_normal(const Solid& s, const SurfaceId& id, const Vec3& p);

// Conservative test whether the ray can come near the bounding sphere.
inline bool ray_meets_bound(const Solid& s, const Vec3& o, const Vec3& d, double t_max)
{
    const Vec3 oc = s.bound_center - o;
    const double along = dot(oc, d);
    const double r2 = s.bound_radius * s.bound_radius;
    const double c2 = dot(oc, oc);
    if (along < 0.0 && c2 > r2) return false;
    if (along - s.bound_radius > t_max) return false;
    return c2 - along * along <= r2;
}
