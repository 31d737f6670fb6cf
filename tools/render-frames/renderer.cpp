/*
 * Ray-traces a Scene of bounded solids into an 8-bit RGB image under a three-light studio rig.
 * render first gives each solid a near distance along the camera axis and sorts the solids into
 * 8-pixel screen tiles, once plain and once grown by the occlusion reach. It then builds a
 * key-light depth map with the same binning and trace. Each pixel traces 16 fixed sub-pixel rays,
 * shades the hits with filtered shadow visibility, ambient occlusion, three lights and a synthetic
 * studio reflection, then tone-maps and averages them. Threads share rows through an atomic
 * counter and only read the scene, bins and map.
 */
#include "renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// 4 × 4 = 16 samples per pixel.
constexpr int samples_per_axis = 4;
constexpr int tile_size = 8;
constexpr int shadow_map_size = 1024;
constexpr int shadow_kernel = 3;        // half width of the soft shadow filter, in texels
constexpr double occlusion_reach = 0.4; // distance over which parts darken each other

// Screen-space buckets of the solids whose bounds (grown by pad) reach each tile,
// nearest first, so a ray only meets the solids that can be under it.
class TileBins {
public:
    // Each solid's bounding sphere, grown by pad, is replaced by its enclosing cube. The eight
    // corners are projected, and every tile under their screen rectangle gets the solid's index.
    // If project rejects any corner, the solid goes into every tile. Tile counts round up, so a
    // width of 1025 gives 129 columns.
    template <class Project>
    TileBins(const Scene& scene, int width, int height, double pad, Project project, const std::vector<double>& near)
        : cols_((width + tile_size - 1) / tile_size), rows_((height + tile_size - 1) / tile_size),
          lists_(static_cast<std::size_t>(cols_ * rows_))
    {
        for (std::size_t i = 0; i < scene.solids.size(); ++i) {
            const Solid& s = scene.solids[i];
            const double r = s.bound_radius + pad;
            double x0 = infinity, y0 = infinity, x1 = -infinity, y1 = -infinity;
            bool all_in_front = true;
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 p = s.bound_center + Vec3{corner & 1 ? r : -r, corner & 2 ? r : -r, corner & 4 ? r : -r};
                double px = 0.0, py = 0.0;
                if (!project(p, px, py)) {
                    all_in_front = false;
                    break;
                }
                x0 = std::min(x0, px);
                y0 = std::min(y0, py);
                x1 = std::max(x1, px);
                y1 = std::max(y1, py);
            }
            int tx0 = 0, ty0 = 0, tx1 = cols_ - 1, ty1 = rows_ - 1;
            if (all_in_front) {
                tx0 = std::max(0, static_cast<int>(std::floor(x0 / tile_size)));
                ty0 = std::max(0, static_cast<int>(std::floor(y0 / tile_size)));
                tx1 = std::min(cols_ - 1, static_cast<int>(std::floor(x1 / tile_size)));
                ty1 = std::min(rows_ - 1, static_cast<int>(std::floor(y1 / tile_size)));
            }
            for (int ty = ty0; ty <= ty1; ++ty)
                for (int tx = tx0; tx <= tx1; ++tx)
                    lists_[static_cast<std::size_t>(ty * cols_ + tx)].push_back(static_cast<int>(i));
        }
        // Stable sort by near distance lets trace stop at the first candidate that starts beyond
        // its best hit. Equal distances keep scene order.
        for (auto& list : lists_)
            std::stable_sort(list.begin(), list.end(), [&near](int a, int b) {
                return near[static_cast<std::size_t>(a)] < near[static_cast<std::size_t>(b)];
            });
    }

    // px and py must lie inside the image; no range check is made here.
    const std::vector<int>& at(int px, int py) const
    {
        return lists_[static_cast<std::size_t>((py / tile_size) * cols_ + px / tile_size)];
    }

private:
    int cols_;
    int rows_;
    std::vector<std::vector<int>> lists_;
};

struct Hit {
    // -1 means the ray met nothing.
    int solid = -1;
    SolidHit at;
};

// Nearest hit among candidates sorted by near distance; near[i] never exceeds the
// ray parameter of any point of solid i.
Hit trace(const Scene& scene, const std::vector<int>& candidates, const std::vector<double>& near, const Vec3& o,
          const Vec3& d)
{
    Hit best;
    double best_t = infinity;
    for (int index : candidates) {
        const auto i = static_cast<std::size_t>(index);
        // Candidates are sorted by near, so once near reaches the best t no later solid can be
        // closer.
        if (near[i] >= best_t) break;
        const Solid& s = scene.solids[i];
        if (!ray_meets_bound(s, o, d, best_t)) continue;
        SolidHit h;
        // The upper limit shrinks to the best t, so each intersect only looks for a nearer hit.
        // The 1e-9 lower limit skips hits at the ray origin.
        if (intersect(s, o, d, 1e-9, best_t, h)) {
            best_t = h.t;
            best.solid = index;
            best.at = h;
        }
    }
    return best;
}

// Rows are handed out one at a time through an atomic counter, so each row runs exactly once and
// faster threads take more rows. The calling thread works too, so threads = 1 starts no extra
// thread. row runs concurrently for different rows and must write only data owned by its row.
void parallel_rows(int rows, int threads, const std::function<void(int)>& row)
{
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int y = next++; y < rows; y = next++) row(y);
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

// Orthographic depth map seen from the key light, filtered when read for soft edges.
class ShadowMap {
public:
    ShadowMap(const Scene& scene, const Vec3& towards_light, int threads)
    {
        // w_ points from the light into the scene. The helper axis switches to x when w_ is nearly
        // vertical, keeping the cross product well defined.
        w_ = -towards_light;
        u_ = normalize(cross(w_, std::abs(w_.y) < 0.9 ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0}));
        v_ = cross(u_, w_);
        // Bounding sphere of the whole scene.
        Vec3 lo{infinity, infinity, infinity}, hi{-infinity, -infinity, -infinity};
        for (const Solid& s : scene.solids) {
            const Vec3 r{s.bound_radius, s.bound_radius, s.bound_radius};
            const Vec3 a = s.bound_center - r, b = s.bound_center + r;
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
        centre_ = (lo + hi) * 0.5;
        radius_ = length(hi - lo) * 0.5;
        // The map plane sits two radii towards the light from the centre, so every solid lies
        // ahead of it and depths are positive. texel_ spreads shadow_map_size texels across the
        // scene's diameter.
        plane_ = centre_ - w_ * (radius_ * 2.0);
        texel_ = 2.0 * radius_ / shadow_map_size;

        std::vector<double> near(scene.solids.size());
        for (std::size_t i = 0; i < near.size(); ++i)
            near[i] = dot(scene.solids[i].bound_center - plane_, w_) - scene.solids[i].bound_radius;
        auto project = [this](const Vec3& p, double& px, double& py) {
            px = dot(p - centre_, u_) / texel_ + 0.5 * shadow_map_size;
            py = dot(p - centre_, v_) / texel_ + 0.5 * shadow_map_size;
            // An orthographic projection never rejects a point.
            return true;
        };
        const TileBins bins(scene, shadow_map_size, shadow_map_size, 0.0, project, near);

        // Texels whose ray hits nothing stay infinite and read as lit.
        depth_.assign(static_cast<std::size_t>(shadow_map_size) * shadow_map_size, infinity);
        parallel_rows(shadow_map_size, threads, [&](int y) {
            for (int x = 0; x < shadow_map_size; ++x) {
                const Vec3 o = plane_ + u_ * ((x + 0.5 - 0.5 * shadow_map_size) * texel_) +
                               v_ * ((y + 0.5 - 0.5 * shadow_map_size) * texel_);
                const Hit h = trace(scene, bins.at(x, y), near, o, w_);
                if (h.solid >= 0) depth_[static_cast<std::size_t>(y) * shadow_map_size + x] = h.at.t;
            }
        });
    }

    // Fraction of the key light reaching p (1 = fully lit).
    double visibility(const Vec3& p, const Vec3& n) const
    {
        // The point is pushed 1.5 texels out along the normal and compared one texel nearer the
        // light, so a surface does not shadow itself.
        const Vec3 q = p + n * (1.5 * texel_);
        // The −0.5 aligns the lookup with texel centres, so fx and fy are fractions between
        // neighbouring texels.
        const double sx = dot(q - centre_, u_) / texel_ + 0.5 * shadow_map_size - 0.5;
        const double sy = dot(q - centre_, v_) / texel_ + 0.5 * shadow_map_size - 0.5;
        const double t = dot(q - plane_, w_) - 1.0 * texel_;
        const int ix = static_cast<int>(std::floor(sx));
        const int iy = static_cast<int>(std::floor(sy));
        const double fx = sx - ix;
        const double fy = sy - iy;
        double lit = 0.0;
        double total = 0.0;
        // Taps run from −2 to +3 around ix and iy. The end rows and columns are weighted 1 − f and
        // f and the four inner ones 1, so the filter slides smoothly and the total is always 5 × 5
        // = 25. For example, fx = 0.3 gives end weights of 0.7 and 0.3. Taps past the edge reuse
        // the border texel.
        for (int b = -shadow_kernel + 1; b <= shadow_kernel; ++b) {
            const double wy = b == -shadow_kernel + 1 ? 1.0 - fy : (b == shadow_kernel ? fy : 1.0);
            const int y = std::clamp(iy + b, 0, shadow_map_size - 1);
            for (int a = -shadow_kernel + 1; a <= shadow_kernel; ++a) {
                const double wx = a == -shadow_kernel + 1 ? 1.0 - fx : (a == shadow_kernel ? fx : 1.0);
                const int x = std::clamp(ix + a, 0, shadow_map_size - 1);
                const double weight = wx * wy;
                total += weight;
                if (t <= depth_[static_cast<std::size_t>(y) * shadow_map_size + x]) lit += weight;
            }
        }
        return lit / total;
    }

private:
    Vec3 u_, v_, w_;
    Vec3 centre_;
    Vec3 plane_;
    double radius_ = 0.0;
    double texel_ = 0.0;
    std::vector<double> depth_;
};

// Darkening from nearby parts, probed by the distance to them along the normal.
double ambient_occlusion(const Scene& scene, const std::vector<int>& candidates, const Vec3& p, const Vec3& n)
{
    int near[64];
    int count = 0;
    for (int index : candidates) {
        const Solid& s = scene.solids[static_cast<std::size_t>(index)];
        const double reach = s.bound_radius + occlusion_reach;
        const Vec3 rel = p - s.bound_center;
        // A solid counts only if p lies within its bounding sphere grown by occlusion_reach, and
        // only the first 64 such solids in candidate order are kept.
        if (dot(rel, rel) <= reach * reach && count < 64) near[count++] = index;
    }
    double occlusion = 0.0;
    double weight = 1.0;
    // Five probes along the normal at 0.08, 0.16 … 0.4, weighted 1, 0.7, 0.49 …. Each adds how
    // much nearer the closest solid is than the probe's own height; d starts at h and negatives
    // count as 0. If every probe read d = 0 the sum would be about 0.515, and 1 − 2.2·0.515/0.4
    // clamps to 0. With nothing nearby the result is 1.
    for (int step = 1; step <= 5; ++step) {
        const double h = occlusion_reach * step / 5.0;
        const Vec3 q = p + n * h;
        double d = h;
        for (int k = 0; k < count; ++k) d = std::min(d, distance(scene.solids[static_cast<std::size_t>(near[k])], q));
        occlusion += (h - std::max(d, 0.0)) * weight;
        weight *= 0.7;
    }
    return std::clamp(1.0 - 2.2 * occlusion / occlusion_reach, 0.0, 1.0);
}

Vec3 studio_reflection(const LightRig& lights, const Vec3& r)
{
    // Each lobe is 1 when r points exactly along towards and falls off with the angle; a larger
    // sharpness gives a tighter patch.
    auto lobe = [&r](const Vec3& towards, double sharpness) {
        return std::exp((dot(r, towards) - 1.0) * sharpness);
    };
    // Softboxes: a broad one overhead and tighter ones where the lamps stand.
    Vec3 c = Vec3{0.9, 0.92, 1.0} * (0.55 * lobe(normalize({0.1, 1.0, 0.25}), 4.0));
    c += Vec3{1.0, 1.0, 1.0} * (0.9 * lobe(normalize({-0.2, 1.0, 0.4}), 30.0));
    c += lights.key.colour * (1.4 * lobe(lights.key.direction, 45.0));
    c += lights.fill.colour * (1.6 * lobe(lights.fill.direction, 12.0));
    c += lights.rim.colour * (1.2 * lobe(lights.rim.direction, 25.0));
    // Tall strip beside the camera: the long highlights on upright cylinders.
    const Vec3 strip = normalize({-0.75, 0.0, 0.65});
    // across is the sideways offset of r from the strip in the x–z plane, the y component of a
    // cross product. The strip lights only the forward half and fades once |r.y| passes 0.5.
    const double across = r.x * strip.z - r.z * strip.x;
    c += Vec3{0.95, 0.97, 1.0} * (0.8 * std::exp(-across * across * 40.0) * (dot(r, strip) > 0.0 ? 1.0 : 0.0) *
                                  std::exp(-std::max(std::abs(r.y) - 0.5, 0.0) * 6.0));
    // Dim floor fading towards a faint horizon.
    const double horizon = std::exp(-std::abs(r.y) * 4.0);
    c += Vec3{0.10, 0.09, 0.08} * horizon;
    return c;
}

double piston_ring_shade(double below_crown)
{
    // Grooves lie 0.16, 0.28 and 0.40 below the crown, each 0.064 wide. Shade falls to 0.18 at a
    // groove centre and climbs with the fourth power of the offset: 0.016 off centre gives 0.18 +
    // 0.82/16 ≈ 0.23. Outside the grooves it stays 1.
    static constexpr double grooves[3] = {0.16, 0.28, 0.40};
    double shade = 1.0;
    for (double g : grooves) {
        const double x = std::abs(below_crown - g);
        if (x < 0.032) shade = std::min(shade, 0.18 + 0.82 * std::pow(x / 0.032, 4.0));
    }
    return shade;
}

double tone(double x)
{
    // Filmic curve, then the sRGB transfer function.
    x *= 0.9;
    // 0 maps to 0 and large inputs approach 2.51/2.43, which the clamp holds at 1 before sRGB
    // encoding.
    double y = (x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14);
    y = std::clamp(y, 0.0, 1.0);
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
}

// Holds references only, so the scene and lights must outlive it.
struct Shading {
    const Scene& scene;
    const LightRig& lights;

    Vec3 shade(const Solid& s, const Vec3& p, Vec3 n, const Vec3& view, double key_visibility, double ao) const
    {
        const Material& m = scene.materials[static_cast<std::size_t>(s.material)];
        const double nv = dot(n, view);
        // A normal that faces away from the viewer or is edge-on is bent towards the view by the
        // shortfall, so the terms below see a normal facing the viewer.
        if (nv < 0.02) n = normalize(n + view * (0.02 - nv));

        double finish = 1.0;
        // Grooves appear only on the side wall (|n.y| < 0.5), not on the crown or underside. Depth
        // below the crown is pattern_ref − p.y.
        if (s.pattern == Pattern::piston_rings && std::abs(n.y) < 0.5) finish = piston_ring_shade(s.pattern_ref - p.y);

        const Vec3 diffuse = m.diffuse * finish;
        const Vec3 specular = m.specular * finish;
        const double cos_v = std::max(dot(n, view), 0.0);
        const double fresnel = std::pow(1.0 - cos_v, 5.0);
        const Vec3 f_view = specular + (Vec3{1.0, 1.0, 1.0} - specular) * fresnel;

        // Ambient light blends a cool sky tint at n.y = 1 with a warm ground tint at n.y = −1,
        // scaled by occlusion.
        const double sky = 0.5 + 0.5 * n.y;
        Vec3 colour = mul(diffuse, Vec3{0.05, 0.055, 0.07} * sky + Vec3{0.02, 0.016, 0.012} * (1.0 - sky)) * ao;

        auto add_light = [&](const Light& light, double visibility) {
            const double nl = dot(n, light.direction);
            if (nl <= 0.0 || visibility <= 0.0) return;
            const Vec3 h = normalize(light.direction + view);
            const double nh = std::max(dot(n, h), 0.0);
            // The (shininess + 8)/25 factor raises the highlight peak with shininess: 90 gives
            // 3.92 and 250 gives 10.32.
            const double highlight = std::pow(nh, m.shininess) * (m.shininess + 8.0) / 25.0;
            const double hv = std::max(dot(h, view), 0.0);
            // Schlick Fresnel on the half vector.
            const Vec3 f = specular + (Vec3{1.0, 1.0, 1.0} - specular) * std::pow(1.0 - hv, 5.0);
            colour += mul(light.colour, diffuse * nl + f * (highlight * nl)) * visibility;
        };
        add_light(lights.key, key_visibility);
        // Only the key light is shadowed. Fill and rim are dimmed by occlusion, with floors of 0.4
        // and 0.3.
        add_light(lights.fill, 0.4 + 0.6 * ao);
        add_light(lights.rim, 0.3 + 0.7 * ao);

        // The mirror of the view direction about n is looked up in the studio environment and
        // weighted by view-angle Fresnel and the material's reflection.
        const Vec3 r = n * (2.0 * dot(n, view)) - view;
        colour += mul(f_view, studio_reflection(lights, r)) * (m.reflection * (0.25 + 0.75 * ao));
        return colour;
    }
};

}  // namespace

RgbImage render(const Scene& scene, const Camera& camera, const LightRig& lights, const RenderOptions& options)
{
    const int width = options.width;
    const int height = options.height;
    const int threads = std::max(1, options.threads);

    std::vector<double> near(scene.solids.size());
    for (std::size_t i = 0; i < near.size(); ++i)
        near[i] = dot(scene.solids[i].bound_center - camera.eye, camera.forward) - scene.solids[i].bound_radius;
    auto project = [&camera](const Vec3& p, double& px, double& py) { return camera.project(p, px, py); };
    const TileBins visible(scene, width, height, 0.0, project, near);
    // Bins grown by occlusion_reach let ambient_occlusion see parts just outside the visible tile
    // that can still darken it.
    const TileBins around(scene, width, height, occlusion_reach, project, near);
    const ShadowMap shadow(scene, lights.key.direction, threads);
    const Shading shading{scene, lights};

    // Stratified sub-pixel positions, fixed so every run gives the same picture.
    double offsets[samples_per_axis * samples_per_axis][2];
    {
        // A fixed-seed linear congruential step modulo 2^32. Its top 24 bits divided by 2^24 give
        // a value in [0, 1).
        std::uint32_t state = 0x2545F491u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / 16777216.0;
        };
        for (int j = 0; j < samples_per_axis; ++j)
            for (int i = 0; i < samples_per_axis; ++i) {
                // Each of the 4 × 4 cells gets one sample jittered within its middle half: i = 1
                // gives an x offset in [0.3125, 0.4375).
                offsets[j * samples_per_axis + i][0] = (i + 0.25 + 0.5 * next()) / samples_per_axis;
                offsets[j * samples_per_axis + i][1] = (j + 0.25 + 0.5 * next()) / samples_per_axis;
            }
    }

    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);

    parallel_rows(height, threads, [&](int py) {
        for (int px = 0; px < width; ++px) {
            const std::vector<int>& candidates = visible.at(px, py);
            // Pixels whose tile holds no solid stay black. Samples that miss add zero to the
            // average.
            if (candidates.empty()) continue;
            // Shadow and occlusion vary slowly: worked out once per solid in a pixel.
            struct Cached {
                int solid;
                double visibility;
                double ao;
            };
            Cached cache[samples_per_axis * samples_per_axis];
            int cached = 0;
            Vec3 sum;
            for (const auto& offset : offsets) {
                const Vec3 d = camera.ray_direction(px + offset[0], py + offset[1]);
                const Hit h = trace(scene, candidates, near, camera.eye, d);
                if (h.solid < 0) continue;
                const Solid& s = scene.solids[static_cast<std::size_t>(h.solid)];
                const Vec3 p = camera.eye + d * h.at.t;
                const Vec3 n = surface_normal(s, h.at.surface, p);
                int slot = 0;
                while (slot < cached && cache[slot].solid != h.solid) ++slot;
                if (slot == cached) {
                    cache[cached++] = {h.solid, shadow.visibility(p, n),
                                       ambient_occlusion(scene, around.at(px, py), p, n)};
                }
                const Vec3 c = shading.shade(s, p, n, -d, cache[slot].visibility, cache[slot].ao);
                // Each sample is tone-mapped before averaging, and scale divides the sum by 16 and
                // maps it to 0..255.
                sum += Vec3{tone(c.x), tone(c.y), tone(c.z)};
            }
            const double scale = 255.0 / (samples_per_axis * samples_per_axis);
            // Pixels are stored row-major at three bytes each, and each pixel is written only by
            // the thread that owns its row.
            std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(py) * width + px) * 3];
            out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(sum.x * scale, 0.0, 255.0)));
            out[1] = static_cast<std::uint8_t>(std::lround(std::clamp(sum.y * scale, 0.0, 255.0)));
            out[2] = static_cast<std::uint8_t>(std::lround(std::clamp(sum.z * scale, 0.0, 255.0)));
        }
    });
    return image;
}
