#include <gtest/gtest.h>

#include <random>

#include "errors.h"
#include "form1_description.h"
#include "frame_files.h"
#include "holders.h"
#include "picture_record.h"
#include "test_jpeg.h"

namespace {

std::filesystem::path frame_path(int i) { return frame_file(FRAMES_DIR, i); }

TEST(HolderRecords, BuiltInRecordsGiveBackTheFramesByteForByte) {
  const auto sources = holder_sources(form1_description());
  ASSERT_EQ(sources.size(), 24u);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(sources[i].name, "Image" + std::to_string(i + 1));
    const auto file = read_file(frame_path(i));
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::equal(sources[i].bytes.begin(), sources[i].bytes.end(), file.begin(), file.end()))
        << i;
  }
}

TEST(HolderRecords, PackingThenReadingRoundTrips) {
  std::vector<std::vector<uint8_t>> jpegs;
  std::vector<uint8_t> packed;
  for (int i = 0; i < 24; ++i) {
    jpegs.push_back(read_file(frame_path(i)));
    pack_picture_record(jpegs.back(), packed);
  }
  std::span<const uint8_t> rest = packed;
  for (int i = 0; i < 24; ++i) {
    size_t size = 0;
    const auto jpeg = read_picture_record(rest, "Image" + std::to_string(i + 1), &size);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), jpegs[i].begin(), jpegs[i].end()));
    EXPECT_EQ(size, jpegs[i].size() + 12);
    rest = rest.subspan(size);
  }
  EXPECT_TRUE(rest.empty());
}

std::vector<uint8_t> record(std::vector<uint8_t> jpeg) {
  std::vector<uint8_t> out;
  pack_picture_record(jpeg, out);
  return out;
}

void put_le32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(HolderRecords, BrokenRecordsAreRefusedWithTheHolderName) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9};
  const auto good = record(jpeg);
  ASSERT_EQ(good.size(), 20u);
  EXPECT_NO_THROW(read_picture_record(good, "Image3"));
  EXPECT_EQ(good[0], 16);  // length = count + 8
  EXPECT_EQ(good[8], 8);

  auto with = [&](auto change) {
    auto r = good;
    change(r);
    return r;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
      {"nothing at all", {}},
      {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"wrong tag", with([](auto& r) { r[5] = 0x75; })},
      {"length not count + 8", with([](auto& r) { put_le32(r, 0, 17); })},
      {"count larger than the data", with([](auto& r) { put_le32(r, 8, 9); put_le32(r, 0, 17); })},
      {"huge count", with([](auto& r) { put_le32(r, 8, 0xFFFFFFF0); put_le32(r, 0, 0xFFFFFFF8); })},
      {"no start-of-image", with([](auto& r) { r[13] = 0xD7; })},
      {"no end-of-image", with([](auto& r) { r[19] = 0xD8; })},
      {"too short for the markers", record({0xFF, 0xD9})},
  };
  for (const auto& c : cases) {
    try {
      read_picture_record(c.bytes, "Image3");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Image3: bad picture record", 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST(HolderRecords, TheDescriptionMustListEachHolderOnceWithOneRecordEach) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  std::vector<uint8_t> two;
  pack_picture_record(jpeg, two);
  pack_picture_record(jpeg, two);
  std::vector<uint8_t> two_and_more = two;
  two_and_more.push_back(0);

  struct Case {
    const char* what;
    std::vector<std::string_view> names;
    std::span<const uint8_t> records;
    bool ok;
  };
  const Case cases[] = {
      {"in any order", {"Image2", "Image1"}, two, true},
      {"listed twice", {"Image1", "Image1"}, two, false},
      {"unknown holder", {"Image1", "Image3"}, two, false},
      {"not an image", {"Image1", "Picture1"}, two, false},
      {"bytes after the last record", {"Image1", "Image2"}, two_and_more, false},
      {"a record missing", {"Image1", "Image2", "Image3"}, two, false},
  };
  for (const auto& c : cases) {
    WindowDescription d;
    d.holders = c.names;
    d.holder_records = c.records;
    if (c.ok) {
      const auto sources = holder_sources(d);
      ASSERT_EQ(sources.size(), 2u);
      EXPECT_EQ(sources[0].name, "Image1");
    } else {
      EXPECT_THROW(holder_sources(d), PlatformError) << c.what;
    }
  }
}

// Random damage to the records and their pictures: every outcome is either
// decoded pictures or a PlatformError, never a crash or a read past the data
// (the sanitizer build watches for that).
TEST(HolderRecords, RandomDamageIsRefusedCleanly) {
  const auto frame = read_file(frame_path(0));
  const auto tiny = encode_test_jpeg(16, 16, [](int x, int y) { return uint32_t(x * 16 + y); });
  std::vector<uint8_t> packed;
  pack_picture_record(frame, packed);
  pack_picture_record(tiny, packed);
  const std::vector<std::string_view> names = {"Image1", "Image2"};

  std::mt19937 rng(2024);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = packed;
    const int kind = round % 3;
    if (kind == 0) {  // a few bytes anywhere
      for (int i = 0; i < 1 + round % 4; ++i) {
        damaged[std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng)] =
            static_cast<uint8_t>(rng());
      }
    } else if (kind == 1) {  // a header field
      const size_t second = 12 + frame.size();
      const size_t at = (round % 2 ? second : 0) + std::uniform_int_distribution<size_t>(0, 11)(rng);
      damaged[at] = static_cast<uint8_t>(rng());
    } else {  // cut short
      damaged.resize(std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng));
    }
    // A private copy, so a read past its end is a read past the data.
    auto heap = std::make_unique<uint8_t[]>(damaged.size());
    std::copy(damaged.begin(), damaged.end(), heap.get());
    WindowDescription d;
    d.holders = names;
    d.holder_records = {heap.get(), damaged.size()};
    try {
      const auto sources = holder_sources(d);
      decode_pictures(sources);
    } catch (const PlatformError&) {
      ++refused;
    }
  }
  // The tiny picture is the wrong size, so every round is refused somewhere.
  EXPECT_EQ(refused, 300);
}

}  // namespace
