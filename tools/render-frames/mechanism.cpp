/*
 * Builds the scene for one pose of two three-throw crankshafts, one on each side of z = 0, coupled
 * by equal 18-tooth gears so they turn opposite ways. build_mechanism fills the five-entry
 * material table and calls add_shaft for each shaft. add_shaft places journals and pins, calls
 * add_web twice and add_connecting_rod once per throw, then calls add_gear. Every part is a Solid
 * built from slab, half-space and cylinder constraints with an explicitly set bounding sphere,
 * material and bevel. All positions follow from theta through closed-form crank geometry, with
 * piston_pin_height shared through the header.
 */
#include "mechanism.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

constexpr double shaft_gap = 3.0;  // between the crank axes; also the gear pitch diameter
constexpr double throw_spacing = 2.5;
constexpr double crank_radius = 1.0;
constexpr double rod_length = 3.4;
constexpr double journal_radius = 0.38;
constexpr double pin_radius = 0.32;
constexpr double web_inner = 0.31;  // half the pin length left free between the webs
constexpr double web_thickness = 0.26;
// 0.57 is the pin's free half length plus one web, the x half-extent of a throw that the journals
// stop against.
constexpr double throw_half_width = web_inner + web_thickness;
constexpr double web_arm_radius = 0.44;
constexpr double counterweight_radius = 1.45;

constexpr double eye_half_width = 0.20;
constexpr double eye_outer = 0.68;
constexpr double eye_inner = 0.485;
constexpr int roller_count = 14;
// The cage creeps this many roller pitches per crank turn, so the rollers land
// back on roller positions after a whole turn.
constexpr int cage_pitches_per_turn = 6;
constexpr double roller_radius = 0.078;
constexpr double roller_half_length = 0.25;

constexpr double piston_radius = 1.0;
constexpr double piston_skirt = 0.55;  // below the piston pin
constexpr double piston_crown = 0.65;  // above the piston pin

constexpr int gear_teeth = 18;
constexpr double gear_module = shaft_gap / gear_teeth;
constexpr double gear_pitch_radius = shaft_gap / 2.0;
constexpr double gear_tip_radius = gear_pitch_radius + gear_module;
constexpr double gear_root_radius = gear_pitch_radius - 1.25 * gear_module;
constexpr double gear_pressure_angle = 20.0 * pi / 180.0;
constexpr double gear_backlash = 0.02;
constexpr double gear_x0 = -1.75;
constexpr double gear_x1 = -1.25;

enum MaterialId : int { steel, forged_steel, polished_steel, bronze, aluminium };

constexpr Vec3 x_axis{1.0, 0.0, 0.0};

// Direction at angle phi around the x axis, measured from +y towards +z.
Vec3 around_x(double phi) { return {0.0, std::cos(phi), std::sin(phi)}; }

Constraint slab(const Vec3& axis, double lo, double hi, bool rounded = true)
{
    return {ConstraintKind::slab, axis, {}, lo, hi, rounded};
}

// The plane passes through the point through, since its offset is the projection of through on
// outward.
Constraint half_space(const Vec3& outward, const Vec3& through, bool rounded = true)
{
    return {ConstraintKind::half_space, outward, {}, 0.0, dot(outward, through), rounded};
}

Constraint cylinder(const Vec3& point, const Vec3& axis, double radius)
{
    return {ConstraintKind::cylinder, axis, point, 0.0, radius, true};
}

// A cylinder from a to b is a slab between the projections of a and b on the axis plus an infinite
// cylinder of that radius. The bounding sphere is centred at the midpoint with radius sqrt(half² +
// radius²), which reaches the rim circles at both ends. a and b must differ for the axis to be
// normalised.
Solid rod(const Vec3& a, const Vec3& b, double radius, int material, double bevel)
{
    const Vec3 axis = normalize(b - a);
    Solid s;
    s.add(slab(axis, dot(axis, a), dot(axis, b))).add(cylinder(a, axis, radius));
    s.bound_center = (a + b) * 0.5;
    const double half = length(b - a) * 0.5;
    s.bound_radius = std::sqrt(half * half + radius * radius);
    s.material = material;
    s.bevel = bevel;
    return s;
}

// Three slabs of half widths half.x, half.y and half.z about center along u, v and w. These must
// be unit and mutually perpendicular for half to be in scene units and for length(half), the half
// diagonal, to bound the box.
Solid box(const Vec3& center, const Vec3& u, const Vec3& v, const Vec3& w, const Vec3& half, int material,
          double bevel)
{
    Solid s;
    s.add(slab(u, dot(u, center) - half.x, dot(u, center) + half.x));
    s.add(slab(v, dot(v, center) - half.y, dot(v, center) + half.y));
    s.add(slab(w, dot(w, center) - half.z, dot(w, center) + half.z));
    s.bound_center = center;
    s.bound_radius = length(half);
    s.material = material;
    s.bevel = bevel;
    return s;
}

// A disc of thickness [x0, x1] around an x-parallel axis through (y, z) of centre.
Solid disc(const Vec3& centre, double x0, double x1, double radius, int material, double bevel)
{
    return rod({x0, centre.y, centre.z}, {x1, centre.y, centre.z}, radius, material, bevel);
}

// Per-shaft placement: z is the z of the shaft axis and first_throw_x is the x of its first throw.
struct ShaftLayout {
    double z;
    double spin;        // +1 or -1: the gears make the shafts turn opposite ways
    double crank_phase; // angle of the first pin at theta = 0
    double tooth_phase; // angle of the first gear tooth at theta = 0
    double first_throw_x;
};

// Builds one web, the slab [x0, x1] of a throw, from a counterweight, an arm and a round end. u
// points from the shaft axis to the pin and v lies across it.
void add_web(Scene& scene, const Vec3& axis_point, double x0, double x1, double pin_angle)
{
    const Vec3 u = around_x(pin_angle);
    const Vec3 v = around_x(pin_angle + pi / 2.0);
    const Vec3 mid{(x0 + x1) * 0.5, axis_point.y, axis_point.z};

    // Counterweight: the half disc opposite the pin.
    Solid weight;
    weight.add(slab(x_axis, x0, x1)).add(cylinder(mid, x_axis, counterweight_radius));
    weight.add(half_space(u, mid, false));
    weight.bound_center = mid;
    // hypot of the counterweight radius and half the thickness bounds the whole disc, not just the
    // half that is kept.
    weight.bound_radius = std::hypot(counterweight_radius, (x1 - x0) * 0.5);
    weight.material = steel;
    weight.bevel = 0.035;
    scene.solids.push_back(weight);

    // Arm from the axis out to the pin, rounded around the pin.
    Solid arm;
    arm.add(slab(x_axis, x0, x1));
    // The arm is the strip |v| ≤ web_arm_radius running along u from the axis plane to the pin
    // centre. The round end below carries it on past the pin.
    arm.add(half_space(v, mid + v * web_arm_radius));
    arm.add(half_space(-v, mid - v * web_arm_radius));
    arm.add(half_space(u, mid + u * crank_radius, false));
    arm.add(half_space(-u, mid, false));
    arm.bound_center = mid + u * (crank_radius * 0.5);
    // This is the half diagonal of the arm's box: half of crank_radius along u, web_arm_radius
    // across, and half the thickness along x.
    arm.bound_radius = std::sqrt(0.25 * crank_radius * crank_radius + web_arm_radius * web_arm_radius +
                                 0.25 * (x1 - x0) * (x1 - x0));
    arm.material = steel;
    arm.bevel = 0.035;
    scene.solids.push_back(arm);

    // Only the outer half of the round end, so its rim is never rounded where it meets the arm.
    const Vec3 pin = mid + u * crank_radius;
    Solid end = disc(pin, x0, x1, web_arm_radius, steel, 0.035);
    end.add(half_space(-u, pin, false));
    scene.solids.push_back(end);
}

// The piston pin sits straight above this throw's shaft axis (same x and z) at the slider-crank
// height. The rod direction along therefore lies in the y–z plane, and across, built from it and
// the x axis, is perpendicular to both.
void add_connecting_rod(Scene& scene, double x, const Vec3& shaft_centre, double pin_angle)
{
    const Vec3 pin = shaft_centre + around_x(pin_angle) * crank_radius;
    const double pin_height = piston_pin_height(crank_radius, rod_length, pin_angle);
    const Vec3 piston_pin{x, shaft_centre.y + pin_height, shaft_centre.z};
    const Vec3 along = normalize(piston_pin - pin);
    const Vec3 across = normalize(cross(along, x_axis));

    // Big-end eye around the roller ring.
    Solid eye = disc(pin, x - eye_half_width, x + eye_half_width, eye_outer, forged_steel, 0.03);
    eye.add_bore({pin, x_axis, eye_inner});
    scene.solids.push_back(eye);

    // Rollers: the cage turns at a fixed fraction of the pin's turn relative to the rod.
    const double rod_angle = std::atan2(along.z, along.y);
    const double cage = rod_angle + (pin_angle - rod_angle) * cage_pitches_per_turn / roller_count;
    // Roller centres lie 0.32 + 0.078 + 0.003 = 0.401 from the pin axis, so a roller spans 0.323
    // to 0.479, inside the eye bore of 0.485.
    const double ring = pin_radius + roller_radius + 0.003;
    for (int i = 0; i < roller_count; ++i) {
        const Vec3 c = pin + around_x(cage + 2.0 * pi * i / roller_count) * ring;
        scene.solids.push_back(
            disc(c, x - roller_half_length, x + roller_half_length, roller_radius, polished_steel, 0.02));
    }

    // I-section shank from the eye up into the piston.
    const Vec3 start = pin + along * (eye_outer - 0.08);
    const double half_length = length(piston_pin - start) * 0.5;
    const Vec3 centre = (start + piston_pin) * 0.5;
    // This is the central web of the I, 0.3 wide across the rod and 0.1 thick in x. The two
    // flanges below sit at ±0.12 across and are 0.26 deep in x.
    scene.solids.push_back(box(centre, along, across, x_axis, {half_length, 0.15, 0.05}, forged_steel, 0.015));
    for (double side : {-1.0, 1.0})
        scene.solids.push_back(box(centre + across * (side * 0.12), along, across, x_axis,
                                   {half_length, 0.035, 0.13}, forged_steel, 0.02));

    // Piston.
    Solid piston = rod({x, piston_pin.y - piston_skirt, piston_pin.z}, {x, piston_pin.y + piston_crown, piston_pin.z},
                       piston_radius, aluminium, 0.07);
    piston.pattern = Pattern::piston_rings;
    // This is the crown height; the renderer measures ring-groove depth downward from it.
    piston.pattern_ref = piston_pin.y + piston_crown;
    scene.solids.push_back(piston);
}

void add_gear(Scene& scene, const Vec3& centre, double tooth_phase)
{
    // Half the tooth's angular width at the pitch circle is half of (π·module minus backlash)
    // divided by the pitch radius. Here (0.2618 − 0.02)/3 ≈ 0.081 rad, just under the 5 degrees
    // that is half of the 20-degree tooth spacing.
    const double half_angle = (pi * gear_module / 2.0 - gear_backlash) / (2.0 * gear_pitch_radius);
    // Each flank is the circle of curvature of the involute at the pitch point.
    const double flank_radius = gear_pitch_radius * std::sin(gear_pressure_angle);
    const double pitch_u = gear_pitch_radius * std::cos(half_angle);
    const double pitch_v = gear_pitch_radius * std::sin(half_angle);
    const double tangent_u = -std::sin(half_angle);
    const double tangent_v = std::cos(half_angle);
    // The flank normal at the pitch point is the tangent turned towards the radial direction by
    // the pressure angle. Stepping inward along it by flank_radius (1.5·sin 20° ≈ 0.513) gives the
    // flank circle's centre in the tooth's (u, v) frame.
    const double normal_u = std::cos(gear_pressure_angle) * tangent_u + std::sin(gear_pressure_angle) * std::cos(half_angle);
    const double normal_v = std::cos(gear_pressure_angle) * tangent_v + std::sin(gear_pressure_angle) * std::sin(half_angle);
    const double centre_u = pitch_u - flank_radius * normal_u;
    const double centre_v = pitch_v - flank_radius * normal_v;

    const Vec3 mid{(gear_x0 + gear_x1) * 0.5, centre.y, centre.z};
    for (int k = 0; k < gear_teeth; ++k) {
        const double angle = tooth_phase + 2.0 * pi * k / gear_teeth;
        const Vec3 u = around_x(angle);
        const Vec3 v = around_x(angle + pi / 2.0);
        Solid tooth;
        tooth.add(slab(x_axis, gear_x0, gear_x1));
        tooth.add(cylinder(mid, x_axis, gear_tip_radius));
        // Two mirrored flank circles at ±v, cut by the tip circle, form the tooth outline.
        tooth.add(cylinder(mid + u * centre_u + v * centre_v, x_axis, flank_radius));
        tooth.add(cylinder(mid + u * centre_u - v * centre_v, x_axis, flank_radius));
        // The tooth reaches 0.05 below the root circle so that it overlaps the rim.
        tooth.add(half_space(-u, mid + u * (gear_root_radius - 0.05), false));
        tooth.bound_center = mid + u * ((gear_tip_radius + gear_root_radius) * 0.5);
        tooth.bound_radius = std::sqrt(std::pow((gear_tip_radius - gear_root_radius) * 0.5 + 0.05, 2) +
                                       std::pow(gear_module, 2) + std::pow((gear_x1 - gear_x0) * 0.5, 2));
        tooth.material = bronze;
        tooth.bevel = 0.015;
        scene.solids.push_back(tooth);
    }

    // The rim is a ring from the root radius + 0.002 down to the root radius − 0.2, and the
    // thinner web sits inside it.
    Solid rim = disc(centre, gear_x0, gear_x1, gear_root_radius + 0.002, bronze, 0.02);
    rim.add_bore({mid, x_axis, gear_root_radius - 0.2});
    scene.solids.push_back(rim);

    Solid web = disc(centre, gear_x0 + 0.13, gear_x1 - 0.13, gear_root_radius - 0.19, bronze, 0.03);
    // Six holes at radius 0.82, offset half a spacing from tooth_phase, so they turn with the
    // teeth.
    for (int k = 0; k < 6; ++k)
        web.add_bore({mid + around_x(tooth_phase + 2.0 * pi * (k + 0.5) / 6.0) * 0.82, x_axis, 0.2});
    scene.solids.push_back(web);

    // A bronze hub and a thinner steel stub stand out on the −x side of the gear.
    scene.solids.push_back(disc(centre, gear_x0 - 0.08, gear_x1 + 0.06, 0.55, bronze, 0.04));
    scene.solids.push_back(disc(centre, gear_x0 - 0.26, gear_x0 - 0.08, 0.3, steel, 0.03));
}

void add_shaft(Scene& scene, const ShaftLayout& layout, double theta)
{
    const Vec3 centre{0.0, 0.0, layout.z};
    // The same signed turn drives the pins and the gear teeth, so the cranks and gear stay in
    // step.
    const double turn = layout.spin * theta;
    // Firing order: neighbouring throws a third of a turn apart.
    const double pin_offsets[3] = {0.0, 4.0 * pi / 3.0, 2.0 * pi / 3.0};

    // The first journal runs from the gear face at x = −1.25 to the first throw, and each later
    // journal starts where the previous throw ends. For the front shaft (first_throw_x 0) that
    // gives −1.25 to −0.57, then 0.57 to 1.93 between the throws at 0 and 2.5.
    double journal_start = gear_x1;
    for (int j = 0; j < 3; ++j) {
        const double x = layout.first_throw_x + throw_spacing * j;
        const double pin_angle = layout.crank_phase + turn + pin_offsets[j];
        const Vec3 axis_point{x, centre.y, centre.z};

        scene.solids.push_back(disc(centre, journal_start, x - throw_half_width, journal_radius, polished_steel, 0.02));
        journal_start = x + throw_half_width;

        const Vec3 pin = axis_point + around_x(pin_angle) * crank_radius;
        // The pin reaches 0.1 into each web (0.41 against web_inner 0.31), so the pin and webs
        // overlap.
        scene.solids.push_back(disc(pin, x - web_inner - 0.1, x + web_inner + 0.1, pin_radius, polished_steel, 0.0));
        add_web(scene, axis_point, x - throw_half_width, x - web_inner, pin_angle);
        add_web(scene, axis_point, x + web_inner, x + throw_half_width, pin_angle);
        add_connecting_rod(scene, x, axis_point, pin_angle);
    }
    // A tail journal 0.45 long, then a thinner steel stub.
    scene.solids.push_back(disc(centre, journal_start, journal_start + 0.45, journal_radius, polished_steel, 0.02));
    scene.solids.push_back(disc(centre, journal_start + 0.45, journal_start + 0.6, 0.3, steel, 0.03));

    add_gear(scene, centre, layout.tooth_phase + turn);
}

}  // namespace

// The crank pin height r·cos φ plus the rod's vertical reach sqrt(L² − (r·sin φ)²). With r = 1 and
// L = 3.4, φ = 0 gives 4.4 and φ = π gives 2.4, a stroke of 2. L must be at least r for the root
// to be real.
double piston_pin_height(double crank_radius_, double rod_length_, double phi)
{
    const double lateral = crank_radius_ * std::sin(phi);
    return crank_radius_ * std::cos(phi) + std::sqrt(rod_length_ * rod_length_ - lateral * lateral);
}

Scene build_mechanism(double theta)
{
    Scene scene;
    // The table is indexed by MaterialId, so its size must match the enum's five entries.
    scene.materials.resize(5);
    scene.materials[steel] = {{0.09, 0.095, 0.10}, {0.60, 0.60, 0.62}, 90.0, 1.0};
    scene.materials[forged_steel] = {{0.07, 0.07, 0.075}, {0.45, 0.45, 0.47}, 40.0, 0.7};
    scene.materials[polished_steel] = {{0.05, 0.05, 0.055}, {0.85, 0.85, 0.87}, 250.0, 1.2};
    scene.materials[bronze] = {{0.25, 0.13, 0.04}, {0.90, 0.60, 0.30}, 70.0, 1.0};
    scene.materials[aluminium] = {{0.17, 0.175, 0.185}, {0.78, 0.78, 0.80}, 45.0, 1.0};

    // The back shaft's teeth sit half a pitch round so they fall into the front gear's gaps.
    add_shaft(scene, {shaft_gap / 2.0, 1.0, 0.0, 0.0, 0.0}, theta);
    // The back shaft turns the other way and its cranks lead by π/3. Its throws start at x = 1.25,
    // so they fall at 1.25, 3.75 and 6.25, between the front shaft's throws at 0, 2.5 and 5.
    add_shaft(scene, {-shaft_gap / 2.0, -1.0, pi / 3.0, pi / gear_teeth, throw_spacing / 2.0}, theta);
    return scene;
}
