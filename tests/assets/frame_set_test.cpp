/*
 * Tests the set of 24 frames in FRAMES_DIR and the tool at RENDER_FRAMES_EXE that renders them.
 * SetUpTestSuite reads and decodes every frame once into packed RGB, and the tests share those
 * buffers. One test checks each file's JPEG segments byte by byte. Another counts the files and
 * compares their sizes and bytes. A third checks that the step from the last frame back to the
 * first is like any other step, and a fourth re-renders one frame and compares it. A test outside
 * the fixture feeds the tool bad arguments.
 */
#include "frame_files.h"
#include "jpeg_markers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int frame_count = 24;
constexpr int frame_width = 1024;
constexpr int frame_height = 768;

fs::path frame_path(int i) { return frame_file(FRAMES_DIR, i); }

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture decode(const std::vector<std::uint8_t>& bytes)
{
    // libjpeg's standard error manager ends the process on a fatal error, so a corrupt file stops
    // the whole run rather than failing one test.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read and before decompression starts, so every frame comes out as
    // three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Picture p;
    p.width = static_cast<int>(info.output_width);
    p.height = static_cast<int>(info.output_height);
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into place: row y starts at byte y * width * 3.
        JSAMPROW row = &p.rgb[static_cast<std::size_t>(info.output_scanline) * p.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return p;
}

double mean_abs_difference(const Picture& a, const Picture& b)
{
    // Pictures of different sizes throw, and GoogleTest reports that as a failure of the calling
    // test.
    if (a.rgb.size() != b.rgb.size()) throw std::runtime_error("pictures differ in size");
    double sum = 0.0;
    // The mean is taken over all width * height * 3 channel bytes, so 1.0 means one level per
    // channel on average.
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    return sum / static_cast<double>(a.rgb.size());
}

// JPEG stores its numbers big-endian: bytes 0x03 0x00 read as 768.
unsigned be16(const std::vector<std::uint8_t>& b, std::size_t at) { return unsigned{b[at]} << 8 | b[at + 1]; }

// Checks one file against the frame layout: baseline JFIF 1.01 at 96 dpi,
// 1024 x 768 YCbCr 4:2:0, two quantisation and four Huffman tables, one
// interleaved scan, and nothing else.
void expect_frame_layout(const fs::path& path)
{
    SCOPED_TRACE(path.filename().string());
    const JpegStream stream = split_jpeg(read_file(path));
    const auto& seg = stream.segments;
    // At least SOI, APP0 and EOI must be present. A failed ASSERT returns only from this helper,
    // so the caller's loop goes on with the next file.
    ASSERT_GE(seg.size(), 3u);
    EXPECT_EQ(seg.front().marker, 0xD8);
    EXPECT_EQ(seg.back().marker, 0xD9);
    EXPECT_EQ(stream.trailing_bytes, 0u);

    ASSERT_EQ(seg[1].marker, 0xE0) << "APP0 must follow SOI";
    const auto& app0 = seg[1].body;
    // The 14 bytes are the five-byte identifier, two version bytes, the density unit, two 16-bit
    // densities and two thumbnail sizes.
    ASSERT_EQ(app0.size(), 14u) << "JFIF header without thumbnail";
    EXPECT_EQ(std::string(app0.begin(), app0.begin() + 5), std::string("JFIF\0", 5));
    EXPECT_EQ(app0[5], 1);   // version 1.01
    EXPECT_EQ(app0[6], 1);
    EXPECT_EQ(app0[7], 1);   // dots per inch
    EXPECT_EQ(be16(app0, 8), 96u);
    EXPECT_EQ(be16(app0, 10), 96u);
    EXPECT_EQ(app0[12], 0);  // no thumbnail
    EXPECT_EQ(app0[13], 0);

    std::set<int> quant_ids;
    std::multiset<std::pair<int, int>> huffman;  // (class, id)
    int frames = 0;
    int scans = 0;
    // Skips SOI and APP0 at the front and EOI at the end; every segment in between must be one of
    // the four kinds below.
    for (std::size_t i = 2; i + 1 < seg.size(); ++i) {
        const std::uint8_t m = seg[i].marker;
        const auto& b = seg[i].body;
        SCOPED_TRACE("segment " + std::to_string(i) + " marker " + std::to_string(m));
        if (m == 0xDB) {
            EXPECT_EQ(scans, 0) << "tables after the scan";
            // Each table is one byte of precision (high nibble) and id (low nibble) followed by 64
            // one-byte entries, 65 bytes in all; one segment may hold several tables.
            for (std::size_t at = 0; at < b.size(); at += 65) {
                ASSERT_LE(at + 65, b.size());
                EXPECT_EQ(b[at] >> 4, 0) << "8-bit quantisation entries";
                EXPECT_TRUE(quant_ids.insert(b[at] & 0x0F).second) << "table defined twice";
            }
        } else if (m == 0xC4) {
            EXPECT_EQ(scans, 0) << "tables after the scan";
            // A Huffman table is a class/id byte, then 16 counts of codes per length, then that
            // many symbol bytes. The counts give the step to the next table: counts adding up to
            // 12 move at by 29.
            for (std::size_t at = 0; at < b.size();) {
                ASSERT_LE(at + 17, b.size());
                huffman.insert({b[at] >> 4, b[at] & 0x0F});
                std::size_t symbols = 0;
                for (int k = 1; k <= 16; ++k) symbols += b[at + static_cast<std::size_t>(k)];
                at += 17 + symbols;
                ASSERT_LE(at, b.size());
            }
        } else if (m == 0xC0) {
            ++frames;
            ASSERT_EQ(b.size(), 15u);
            EXPECT_EQ(b[0], 8);
            EXPECT_EQ(be16(b, 1), unsigned{frame_height});
            EXPECT_EQ(be16(b, 3), unsigned{frame_width});
            ASSERT_EQ(b[5], 3);
            // Each row gives the component id, its sampling factors and its quantisation table.
            // Luma is sampled 2x2 with table 0 and both chroma components 1x1 with table 1, which
            // makes 4:2:0.
            const std::uint8_t expected[3][3] = {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
            for (std::size_t c = 0; c < 3; ++c)
                for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(b[6 + 3 * c + k], expected[c][k]) << "component " << c;
        } else if (m == 0xDA) {
            ++scans;
            EXPECT_EQ(frames, 1) << "scan before the frame header";
            ASSERT_EQ(b.size(), 10u);
            ASSERT_EQ(b[0], 3);
            // Each scan entry pairs a component with its DC/AC Huffman tables: luma uses tables
            // 0/0 and chroma tables 1/1.
            const std::uint8_t expected[3][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
            for (std::size_t c = 0; c < 3; ++c)
                for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(b[1 + 2 * c + k], expected[c][k]) << "component " << c;
            EXPECT_EQ(b[7], 0);     // spectral start
            EXPECT_EQ(b[8], 63);    // spectral end
            EXPECT_EQ(b[9], 0);     // no successive approximation
        } else {
            ADD_FAILURE() << "unexpected marker 0xFF" << std::hex << int{m};
        }
    }
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(quant_ids, (std::set<int>{0, 1}));
    // A multiset, so a table defined twice with the same class and id also fails the comparison.
    EXPECT_EQ(huffman, (std::multiset<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

class FrameSet : public ::testing::Test {
protected:
    // Runs once before the fixture's first test. files_ and pictures_ stay in step by index:
    // pictures_[i] is the decoding of files_[i].
    static void SetUpTestSuite()
    {
        for (int i = 0; i < frame_count; ++i) {
            files_.push_back(read_file(frame_path(i)));
            pictures_.push_back(decode(files_.back()));
        }
    }
    // Frees the decoded pixels, 24 * 1024 * 768 * 3 bytes, about 57 MB, once the suite ends.
    static void TearDownTestSuite()
    {
        files_.clear();
        pictures_.clear();
    }

    static inline std::vector<std::vector<std::uint8_t>> files_;
    static inline std::vector<Picture> pictures_;
};

TEST_F(FrameSet, EveryFrameHasTheExactJpegLayout)
{
    for (int i = 0; i < frame_count; ++i) expect_frame_layout(frame_path(i));
}

TEST_F(FrameSet, HasTwentyFourDistinctFullSizeFrames)
{
    int jpegs = 0;
    // Counts every .jpg in the directory, so an extra frame file fails the test even though each
    // frame_path file exists.
    for (const auto& entry : fs::directory_iterator(FRAMES_DIR))
        if (entry.path().extension() == ".jpg") ++jpegs;
    EXPECT_EQ(jpegs, frame_count);
    for (int i = 0; i < frame_count; ++i) {
        EXPECT_EQ(pictures_[i].width, frame_width) << i;
        EXPECT_EQ(pictures_[i].height, frame_height) << i;
        // Compares raw file bytes, not decoded pixels.
        for (int j = 0; j < i; ++j) EXPECT_NE(files_[i], files_[j]) << "frames " << j << " and " << i;
    }
}

TEST_F(FrameSet, MotionWrapsFromLastFrameToFirstLikeAnyOtherStep)
{
    std::vector<double> steps;
    for (int i = 0; i + 1 < frame_count; ++i) steps.push_back(mean_abs_difference(pictures_[i], pictures_[i + 1]));
    const double wrap = mean_abs_difference(pictures_[frame_count - 1], pictures_[0]);
    // Example: if neighbouring steps range from 3.0 to 5.0, the step from frame 23 back to frame 0
    // must fall in that range. The smallest step must also be above 0, so no two neighbours are
    // the same picture.
    const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_GE(wrap, *lo);
    EXPECT_LE(wrap, *hi);
    EXPECT_GT(*lo, 0.0);
}

TEST_F(FrameSet, RendererReproducesACommittedFrame)
{
    constexpr int frame = 9;
    // The process id in the name keeps concurrent runs from sharing one output file.
    const fs::path out = fs::temp_directory_path() / ("render-frames-test-" + std::to_string(::getpid()) + ".jpg");
    const std::string command = std::string("\"") + RENDER_FRAMES_EXE + "\" --frame " + std::to_string(frame) +
                                " --out \"" + out.string() + "\"";
    // std::system returns the shell's status; 0 means the tool exited successfully.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Picture fresh = decode(read_file(out));
    fs::remove(out);
    // Compared after decoding, with a mean difference under one level, so output whose bytes
    // differ but whose pixels hardly do still passes.
    EXPECT_LT(mean_abs_difference(fresh, pictures_[frame]), 1.0);
}

TEST(RenderFramesTool, RejectsBadArgumentsWithoutWritingAFile)
{
    const fs::path out = fs::temp_directory_path() / ("render-frames-bad-" + std::to_string(::getpid()) + ".jpg");
    const std::string to_out = " --out \"" + out.string() + "\"";
    // The cases are: frames out of range (24 and -1, for frames 0 to 23), a frame that is not a
    // number, zero threads, an unknown option, a missing --out, and --out with no value.
    const std::string bad[] = {"--frame 24" + to_out, "--frame -1" + to_out, "--frame x" + to_out,
                               "--threads 0" + to_out, "--bogus 1" + to_out, "--frame 3", "--out"};
    for (const std::string& args : bad) {
        // stderr is discarded, so each case is judged only by its exit status and by whether the
        // file exists.
        const std::string command = std::string("\"") + RENDER_FRAMES_EXE + "\" " + args + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << args;
        // Every case uses the same path, so a file left behind by one case also fails each case
        // after it.
        EXPECT_FALSE(fs::exists(out)) << args;
    }
}

}  // namespace
