/*
 * Tests JPEG decoding into screen-format pictures: the pixel layout and colours, identical results
 * for one or several decoding threads, on-demand access through PictureDecoder, and errors that
 * name the failing holder. Test input comes from encode_test_jpeg, and lossy encoding is allowed
 * for by comparing colours within a small tolerance.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "picture.h"
#include "test_jpeg.h"

namespace {

// Four flat quadrants: red, green, blue, white.
uint32_t quadrants(int x, int y) {
  const bool right = x >= kFrameWidth / 2, bottom = y >= kFrameHeight / 2;
  // Colours are 0xRRGGBB, the form encode_test_jpeg expects.
  return bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
}

bool near(uint32_t a, uint32_t b) {
  // Compares only the three low bytes, each within 4, to absorb JPEG loss; the top byte is never
  // compared.
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 4) {
      return false;
    }
  }
  return true;
}

// Returns the thrown message, or "" when decoding succeeds, so a later starts-with check on a
// holder name fails.
std::string decode_error(const std::vector<JpegSource>& sources) {
  try {
    decode_pictures(sources);
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.kind(), PlatformError::Kind::picture);
    return e.what();
  }
  return "";
}

TEST(Picture, DecodesIntoTheScreenFormat) {
  const auto jpeg = encode_test_jpeg(kFrameWidth, kFrameHeight, quadrants);
  const std::vector<JpegSource> sources = {{"Image1", jpeg}};
  const auto pictures = decode_pictures(sources);
  ASSERT_EQ(pictures.size(), 1u);
  const Picture& p = *pictures[0];
  EXPECT_EQ(p.width, 1024);
  EXPECT_EQ(p.height, 768);
  // Four bytes per pixel with no row padding.
  EXPECT_EQ(p.stride, 1024u * 4);
  for (auto [x, y] : {std::pair{100, 100}, {900, 100}, {100, 700}, {900, 700}}) {
    EXPECT_TRUE(near(p.pixel(x, y), quadrants(x, y))) << x << "," << y << ": " << std::hex << p.pixel(x, y);
  }
  // Byte order B, G, R: red sits in the third byte.
  EXPECT_GT(p.pixels[100 * p.stride + 100 * 4 + 2], 250);
  EXPECT_LT(p.pixels[100 * p.stride + 100 * 4 + 0], 5);
}

TEST(Picture, ParallelDecodingGivesTheSamePixelsAsOneThread) {
  std::vector<std::vector<uint8_t>> jpegs;
  std::vector<JpegSource> sources;
  for (int i = 0; i < 6; ++i) {
    // Grey gradients, the same level in all three channels through 0x010101, shifted by 40 per
    // picture so no two pictures match.
    jpegs.push_back(encode_test_jpeg(kFrameWidth, kFrameHeight,
                                     [i](int x, int y) { return uint32_t((x * 7 + y * 3 + i * 40) & 0xFF) * 0x010101u; }));
  }
  for (int i = 0; i < 6; ++i) sources.push_back({"Image" + std::to_string(i + 1), jpegs[i]});
  // The second argument is the thread count; one and four threads must give byte-identical pixels.
  const auto one = decode_pictures(sources, 1);
  const auto all = decode_pictures(sources, 4);
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(0, std::memcmp(one[i]->pixels, all[i]->pixels, one[i]->stride * one[i]->height)) << i;
  }
}

// Pictures are handed out whole as they are asked for, in any order, while
// workers decode the rest; the caller decodes what no worker has taken. A
// failure belongs to its own picture alone.
TEST(Picture, DecoderHandsOutWholePicturesInAnyOrder) {
  std::vector<std::vector<uint8_t>> jpegs;
  for (int i = 0; i < 6; ++i) {
    jpegs.push_back(encode_test_jpeg(kFrameWidth, kFrameHeight, [i](int x, int y) {
      return uint32_t((x * 5 + y * 11 + i * 30) & 0xFF) * 0x010101u;
    }));
  }
  // Cutting picture 3 (index 2) in half makes its decode fail.
  jpegs[2].resize(jpegs[2].size() / 2);
  std::vector<JpegSource> sources;
  for (int i = 0; i < 6; ++i) sources.push_back({"Image" + std::to_string(i + 1), jpegs[i]});
  std::vector<IPictureDisp> expected(6);
  // Reference pixels come from decoding each good source alone on one thread, and index 2 is left
  // empty.
  for (size_t i : {0, 1, 3, 4, 5}) expected[i] = decode_pictures(std::span(sources).subspan(i, 1), 1)[0];

  // With 0 workers the caller has to decode every picture itself.
  for (unsigned workers : {0u, 1u, 3u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    PictureDecoder decoder(sources, workers);
    ASSERT_EQ(decoder.size(), 6u);
    // Reverse order asks for pictures the workers have not reached yet.
    for (size_t i : {5, 4, 3, 2, 1, 0}) {
      if (i == 2) {
        EXPECT_THROW(decoder.picture(i), PlatformError);
        continue;
      }
      const IPictureDisp picture = decoder.picture(i);
      // A second request must return the same object, not a fresh decode.
      EXPECT_EQ(picture, decoder.picture(i)) << "one picture object per holder";
      EXPECT_EQ(0, std::memcmp(picture->pixels, expected[i]->pixels,
                               picture->stride * static_cast<size_t>(picture->height)))
          << i;
    }
  }
}

TEST(Picture, ErrorsNameTheHolderAndNoPictureIsMade) {
  const auto good = encode_test_jpeg(kFrameWidth, kFrameHeight, quadrants);
  const auto small = encode_test_jpeg(800, 600, quadrants);
  const std::vector<uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  // 5000 bytes of 0x5A carry no JPEG markers at all.
  const std::vector<uint8_t> garbage(5000, 0x5A);
  std::vector<uint8_t> damaged = good;
  // Overwrites 64 bytes a third of the way in with 0xFF to damage the compressed data.
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i) damaged[i] = 0xFF;

  struct Case {
    const char* what;
    std::span<const uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"wrong size", small, "Image7: picture is 800 x 600, expected 1024 x 768"},
      {"cut in half", half, "Image7: "},
      {"not a JPEG", garbage, "Image7: "},
      {"damaged data", damaged, "Image7: "},
      {"empty", {}, "Image7: "},
  };
  for (const auto& c : cases) {
    // The bad bytes sit in both Image7 and Image8 after a good Image6, so the reported error must
    // be Image7's.
    const std::vector<JpegSource> sources = {{"Image6", good}, {"Image7", c.bytes}, {"Image8", c.bytes}};
    const std::string message = decode_error(sources);
    // rfind(prefix, 0) == 0 tests "starts with"; in most cases only the holder prefix is fixed.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
  }
}

}  // namespace
