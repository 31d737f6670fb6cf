/*
 * Casts rays against convex solids built from slab, half-space and cylinder constraints with round
 * bores cut out, and gives a distance bound and a shading normal. intersect clips the ray to each
 * constraint's interval, keeps the latest entry and the earliest exit, then moves the entry past
 * any bore it falls in. The SurfaceId it fills is what surface_normal later takes to pick the base
 * normal, which it then tilts towards rounded neighbour faces within the bevel.
 */
#include "solid.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double parallel_eps = 1e-12;

// Part of p - point at right angles to the axis; subtracting axis * dot(axis, w) removes just the
// axial part when axis has unit length.
Vec3 radial(const Vec3& point, const Vec3& axis, const Vec3& p)
{
    const Vec3 w = p - point;
    return w - axis * dot(axis, w);
}

// Parameter interval in which the ray lies inside the (infinite) cylinder.
bool cylinder_interval(const Vec3& point, const Vec3& axis, double r, const Vec3& o, const Vec3& d,
                       double& t0, double& t1)
{
    // Solves |wp + t dp|^2 = r^2 as a t^2 + 2 b t + c = 0 from the radial parts only. Example: r
    // 1, origin 2 from the axis, moving straight at it: a 1, b -2, c 3, disc 1, q 3, roots 3 and
    // 1, swapped to t0 1, t1 3.
    const Vec3 dp = d - axis * dot(axis, d);
    const Vec3 wp = radial(point, axis, o);
    const double a = dot(dp, dp);
    const double c = dot(wp, wp) - r * r;
    // A ray parallel to the axis is inside along its whole length or nowhere, by whether its
    // origin is within the radius.
    if (a < parallel_eps) {
        if (c > 0.0) return false;
        t0 = -infinity;
        t1 = infinity;
        return true;
    }
    const double b = dot(dp, wp);
    const double disc = b * b - a * c;
    if (disc < 0.0) return false;
    const double root = std::sqrt(disc);
    // Numerically stable pair of roots.
    const double q = b >= 0.0 ? -(b + root) : -(b - root);
    double ta = q / a;
    // q is zero only when b and disc are both zero, a double root at t 0, so both ends take ta.
    double tb = q != 0.0 ? c / q : ta;
    if (ta > tb) std::swap(ta, tb);
    t0 = ta;
    t1 = tb;
    return true;
}

double constraint_distance(const Constraint& c, const Vec3& p)
{
    switch (c.kind) {
    case ConstraintKind::slab: {
        const double q = dot(c.axis, p);
        return std::max(c.lo - q, q - c.hi);
    }
    case ConstraintKind::half_space:
        return dot(c.axis, p) - c.hi;
    case ConstraintKind::cylinder:
        return length(radial(c.point, c.axis, p)) - c.hi;
    }
    return 0.0;
}

Vec3 constraint_normal(const Constraint& c, const Vec3& p, bool low_side)
{
    switch (c.kind) {
    case ConstraintKind::slab:
        return low_side ? -c.axis : c.axis;
    case ConstraintKind::half_space:
        return c.axis;
    case ConstraintKind::cylinder:
        return normalize(radial(c.point, c.axis, p));
    }
    return c.axis;
}

// Outward normal of the nearest face of a constraint, for edge rounding.
Vec3 nearest_face_normal(const Constraint& c, const Vec3& p)
{
    if (c.kind == ConstraintKind::slab) {
        const double q = dot(c.axis, p);
        return (q - c.lo < c.hi - q) ? -c.axis : c.axis;
    }
    return constraint_normal(c, p, false);
}

// Tilts n towards the neighbouring face normal m as if the edge, inside_depth
// away, were rounded with the given radius. At the edge itself both faces agree
// on the half-way normal, so the rounding looks seamless.
Vec3 round_towards(const Vec3& n, const Vec3& m, double inside_depth, double radius)
{
    // Beyond the rounding band, or outside the neighbour, the normal stays as it is.
    if (inside_depth >= radius || inside_depth < 0.0) return n;
    const double cos_between = std::clamp(dot(n, m), -1.0, 1.0);
    const Vec3 perp = m - n * cos_between;
    const double perp_len = length(perp);
    if (perp_len < 1e-9) return n;
    const double between = std::acos(cos_between);
    const double u = 1.0 - inside_depth / radius;
    // At depth 0, asin(1) is pi/2, so the tilt is half the angle between; at depth radius it is 0.
    // Example: faces 90 degrees apart at half the radius deep: asin(0.5) = pi/6, tilt 15 degrees.
    const double angle = between * std::asin(u) / 3.141592653589793;
    return n * std::cos(angle) + (perp / perp_len) * std::sin(angle);
}

}  // namespace

Solid& Solid::add(const Constraint& c)
{
    // Appends at constraint_count and returns the solid so calls chain; at most max_constraints
    // fit.
    constraints[static_cast<std::size_t>(constraint_count++)] = c;
    return *this;
}

Solid& Solid::add_bore(const Bore& b)
{
    bores[static_cast<std::size_t>(bore_count++)] = b;
    return *this;
}

bool intersect(const Solid& s, const Vec3& o, const Vec3& d, double t_min, double t_max, SolidHit& hit)
{
    // The inside interval is the intersection of every constraint's interval; id keeps the
    // constraint that gives the latest entry.
    double enter = -infinity;
    double exit = infinity;
    SurfaceId id;
    for (int i = 0; i < s.constraint_count; ++i) {
        const Constraint& c = s.constraints[static_cast<std::size_t>(i)];
        double t0 = -infinity;
        double t1 = infinity;
        bool low = false;
        switch (c.kind) {
        case ConstraintKind::slab: {
            const double sd = dot(c.axis, d);
            const double q = dot(c.axis, o);
            if (std::abs(sd) < parallel_eps) {
                if (q < c.lo || q > c.hi) return false;
            } else {
                const double ta = (c.lo - q) / sd;
                const double tb = (c.hi - q) / sd;
                // Moving along the axis, the ray enters through the lo plane. Example: lo 0, hi 2,
                // q -1, sd 1 gives the interval 1 to 3, entered at lo.
                low = sd > 0.0;
                t0 = std::min(ta, tb);
                t1 = std::max(ta, tb);
            }
            break;
        }
        case ConstraintKind::half_space: {
            const double sd = dot(c.axis, d);
            const double q = dot(c.axis, o);
            if (std::abs(sd) < parallel_eps) {
                if (q > c.hi) return false;
            } else if (sd > 0.0) {
                t1 = (c.hi - q) / sd;
            } else {
                t0 = (c.hi - q) / sd;
            }
            break;
        }
        case ConstraintKind::cylinder:
            if (!cylinder_interval(c.point, c.axis, c.hi, o, d, t0, t1)) return false;
            break;
        }
        if (t0 > enter) {
            enter = t0;
            id.index = static_cast<std::int16_t>(i);
            id.low_side = low;
        }
        exit = std::min(exit, t1);
        if (enter > exit || enter >= t_max || exit <= t_min) return false;
    }
    // Without a finite entry, as when every constraint was parallel, there is no face to report.
    if (id.index < 0) return false;

    // Step through any holes the entry point falls into.
    double t = enter;
    // Leaving one bore can put the point inside another, so passes repeat until none moves it, at
    // most bore_count times.
    for (int pass = 0; pass < s.bore_count; ++pass) {
        bool moved = false;
        for (int k = 0; k < s.bore_count; ++k) {
            const Bore& b = s.bores[static_cast<std::size_t>(k)];
            double b0 = 0.0;
            double b1 = 0.0;
            if (!cylinder_interval(b.point, b.axis, b.radius, o, d, b0, b1)) continue;
            // An entry inside a hole moves to where the ray meets that bore's wall, which becomes
            // the hit surface.
            if (t >= b0 && t < b1) {
                t = b1;
                id.index = static_cast<std::int16_t>(k);
                id.bore = true;
                moved = true;
            }
        }
        if (!moved) break;
    }
    if (t > exit || t <= t_min || t >= t_max) return false;
    hit.t = t;
    hit.surface = id;
    return true;
}

double distance(const Solid& s, const Vec3& p)
{
    // The intersection of constraints takes the max of their distances; a bore removes material,
    // so it adds radius minus radial distance, positive inside the hole.
    double dist = -infinity;
    for (int i = 0; i < s.constraint_count; ++i)
        dist = std::max(dist, constraint_distance(s.constraints[static_cast<std::size_t>(i)], p));
    for (int k = 0; k < s.bore_count; ++k) {
        const Bore& b = s.bores[static_cast<std::size_t>(k)];
        dist = std::max(dist, b.radius - length(radial(b.point, b.axis, p)));
    }
    return dist;
}

Vec3 surface_normal(const Solid& s, const SurfaceId& id, const Vec3& p)
{
    Vec3 n;
    bool rounded = true;
    if (id.bore) {
        const Bore& b = s.bores[static_cast<std::size_t>(id.index)];
        n = -normalize(radial(b.point, b.axis, p));
    } else {
        const Constraint& c = s.constraints[static_cast<std::size_t>(id.index)];
        n = constraint_normal(c, p, id.low_side);
        rounded = c.rounded;
    }
    // Bore walls always round; a constraint face rounds only when its rounded flag is set.
    if (s.bevel <= 0.0 || !rounded) return n;

    Vec3 result = n;
    for (int i = 0; i < s.constraint_count; ++i) {
        if (!id.bore && i == id.index) continue;
        const Constraint& c = s.constraints[static_cast<std::size_t>(i)];
        if (!c.rounded) continue;
        // How far p lies inside this neighbour; negative means p is outside it.
        const double depth = -constraint_distance(c, p);
        if (depth >= s.bevel) continue;
        result = round_towards(result, nearest_face_normal(c, p), depth, s.bevel);
    }
    for (int k = 0; k < s.bore_count; ++k) {
        if (id.bore && k == id.index) continue;
        const Bore& b = s.bores[static_cast<std::size_t>(k)];
        const Vec3 r = radial(b.point, b.axis, p);
        const double rl = length(r);
        // For a bore the material lies outside the hole, so depth is the distance from the wall
        // into the material.
        const double depth = rl - b.radius;
        if (depth >= s.bevel || rl < 1e-12) continue;
        result = round_towards(result, -(r / rl), depth, s.bevel);
    }
    return normalize(result);
}
