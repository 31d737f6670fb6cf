/*
 * Command-line tool that renders the crank animation as JPEG, either one chosen frame to a file or
 * all 24 frames into a directory. Options are parsed first. Each frame is then posed by
 * build_mechanism at its crank angle, rendered with the studio camera and lights, and written by
 * write_jpeg, so a failure in any step ends the run.
 */
#include "jpeg_writer.h"
#include "mechanism.h"
#include "renderer.h"
#include "studio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int frame_count = 24;
constexpr int frame_width = 1024;
constexpr int frame_height = 768;
constexpr int jpeg_quality = 92;

void usage()
{
    std::fputs("usage: render-frames --out DIR [--threads N]\n"
               "       render-frames --frame I --out FILE [--threads N]\n"
               "Renders the 24 animation frames (crank angle 15 degrees x I) as JPEG.\n",
               stderr);
}

// Accepts only a whole base-10 number within [lo, hi]. With a 0..23 range, "07" gives 7, while
// "7x", "" and "99" give nullopt. Values strtol cannot hold come back as LONG_MAX or LONG_MIN and
// fail the range test.
std::optional<int> parse_int(const std::string& text, int lo, int hi)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < lo || value > hi) return std::nullopt;
    return static_cast<int>(value);
}

void render_frame(int frame, const std::string& path, int threads)
{
    // Frame 3 gives 2π·3/24 = π/4, the 45 degrees the usage text promises at 15 degrees per frame.
    const double theta = 2.0 * std::numbers::pi * frame / frame_count;
    const Scene scene = build_mechanism(theta);
    RenderOptions options;
    options.width = frame_width;
    options.height = frame_height;
    options.threads = threads;
    const RgbImage image = render(scene, studio_camera(frame_width, frame_height), studio_lights(), options);
    write_jpeg(path, image, jpeg_quality);
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<int> frame;
    std::string out;
    // hardware_concurrency may report 0, so at least one thread is used; --threads overrides this.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a flag in last place is a usage error (exit 2). A
        // repeated option keeps its last value.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--out") {
            out = value;
        } else if (arg == "--frame") {
            frame = parse_int(value, 0, frame_count - 1);
            if (!frame) {
                std::fprintf(stderr, "render-frames: frame must be 0 to %d\n", frame_count - 1);
                return 2;
            }
        } else if (arg == "--threads") {
            const auto n = parse_int(value, 1, 1024);
            if (!n) {
                std::fputs("render-frames: bad thread count\n", stderr);
                return 2;
            }
            threads = *n;
        } else {
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }

    // Exit codes are 2 for bad arguments, 1 for any exception from rendering, directory creation
    // or writing, and 0 on success.
    try {
        if (frame) {
            render_frame(*frame, out, threads);
        } else {
            std::filesystem::create_directories(out);
            for (int i = 0; i < frame_count; ++i) {
                char name[32];
                // Zero-padded names, frame-00.jpg to frame-23.jpg, sort in frame order.
                std::snprintf(name, sizeof name, "frame-%02d.jpg", i);
                render_frame(i, (std::filesystem::path(out) / name).string(), threads);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render-frames: %s\n", e.what());
        return 1;
    }
    return 0;
}
