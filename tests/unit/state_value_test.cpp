/*
 * Tests StateValue, a number that is empty, 16-bit, 32-bit or float. The cases cover copying, and
 * arithmetic in which empty counts as zero and the result takes the wider kind. They also cover
 * the error cases, comparison across kinds, rounding to a 32-bit integer, and the helpers
 * count_passes and char_to_string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "errors.h"
#include "state_value.h"

namespace {

using Kind = StateValue::Kind;

// Default-constructed, so empty.
const StateValue E;
StateValue i16(int16_t v) { return StateValue(v); }
StateValue i32(int32_t v) { return StateValue(v); }
StateValue f32(float v) { return StateValue(v); }

TEST(StateValue, StartsEmptyAndCopiesKeepTheKind) {
  StateValue v;
  EXPECT_EQ(v.kind(), Kind::empty);
  // Each kind, including empty, must survive a copy with both kind and number unchanged.
  for (const auto& src : {E, i16(1), i32(1000000), f32(15.0f)}) {
    StateValue copy = src;
    EXPECT_EQ(copy.kind(), src.kind());
    EXPECT_EQ(copy.number(), src.number());
  }
  v = i16(3);
  v = E;  // a copy of an empty value empties again
  EXPECT_TRUE(v.is_empty());
}

struct ArithmeticCase {
  const char* what;
  StateValue result;
  Kind kind;
  double value;
};

TEST(StateValue, ArithmeticTreatsEmptyAsZeroAndKeepsTheNarrowKind) {
  // Empty plus empty still gives a 16-bit zero, while 32767 + 1 moves to 32-bit instead of
  // wrapping. The % operator keeps the dividend's sign, so -3 % 24 is -3.
  const ArithmeticCase cases[] = {
      {"empty + 23", E + i16(23), Kind::i16, 23},
      {"(empty + 23) % 24", (E + i16(23)) % i16(24), Kind::i16, 23},
      {"empty + empty", E + E, Kind::i16, 0},
      {"23 + 23 + 1", i16(23) + i16(23) + i16(1), Kind::i16, 47},
      {"(23 + 1 + 23) % 24", (i16(23) + i16(1) + i16(23)) % i16(24), Kind::i16, 23},
      {"(0 + 1 - 1 - 0) % 24", ((i16(0) + i16(1)) - i16(1) - i16(0)) % i16(24), Kind::i16, 0},
      {"1 - empty", i16(1) - E, Kind::i16, 1},
      {"empty - 2", E - i16(2), Kind::i16, -2},
      {"(empty + 1) % 2", (E + i16(1)) % i16(2), Kind::i16, 1},
      {"(1 + 1) % 2", (i16(1) + i16(1)) % i16(2), Kind::i16, 0},
      {"24 % 24", i16(24) % i16(24), Kind::i16, 0},
      {"16-bit + 32-bit", i16(1) + i32(5), Kind::i32, 6},
      {"32767 + 1 widens", i16(32767) + i16(1), Kind::i32, 32768},
      {"float + 16-bit", f32(0.5f) + i16(1), Kind::f32, 1.5},
      {"-3 % 24 keeps the sign", i16(-3) % i16(24), Kind::i16, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.kind(), c.kind) << c.what;
    EXPECT_EQ(c.result.number(), c.value) << c.what;
  }
}

TEST(StateValue, ArithmeticErrors) {
  // A remainder by empty (zero) throws, and a 32-bit overflow throws because there is no wider
  // integer kind.
  EXPECT_THROW(i16(1) % E, PlatformError);
  EXPECT_THROW(i32(std::numeric_limits<int32_t>::max()) + i16(1), PlatformError);
}

TEST(StateValue, ComparesAcrossKindsByNumericValue) {
  // Equality is by numeric value, so empty equals 0 of any kind.
  EXPECT_TRUE(E == i16(0));
  EXPECT_TRUE(E == f32(0.0f));
  EXPECT_TRUE(E != i16(1));
  EXPECT_TRUE(i16(1) == i32(1));
  EXPECT_TRUE(i32(1000000) == f32(1000000.0f));
  EXPECT_TRUE(f32(3.0f) >= E);
  EXPECT_FALSE(f32(-0.5f) >= E);
  EXPECT_TRUE(f32(2.5f) >= f32(2.5f));
  EXPECT_FALSE(f32(2.4f) >= f32(2.5f));
  EXPECT_TRUE(i16(-1) == i16(-1));
  EXPECT_FALSE(i16(-1) == i16(1));
}

TEST(StateValue, ConvertsToA32BitInteger) {
  EXPECT_EQ(E.to_i32(), 0);
  EXPECT_EQ(i16(-2).to_i32(), -2);
  EXPECT_EQ(i16(23).to_i32(), 23);
  EXPECT_EQ(i32(1000000).to_i32(), 1000000);
  EXPECT_EQ(f32(2.5f).to_i32(), 2);  // half to even
  EXPECT_EQ(f32(3.5f).to_i32(), 4);
  // 3e9 lies beyond the 32-bit range of 2147483647, and NaN has no integer value; both throw.
  EXPECT_THROW(f32(3e9f).to_i32(), PlatformError);
  EXPECT_THROW(f32(std::nanf("")).to_i32(), PlatformError);
}

TEST(StateValue, CountPassesFromZeroUpToTheEnd) {
  struct Case {
    StateValue end;
    uint64_t passes;
  };
  // Passes run from 0 up to the end value's whole part: 2.5 gives 0, 1 and 2, which is 3, and 0.6
  // gives 1, so the end is not rounded. A negative end gives 0, and float max saturates at the
  // uint64 maximum.
  const Case cases[] = {
      {E, 1},
      {i16(0), 1},
      {f32(0.0f), 1},
      {f32(0.6f), 1},
      {f32(2.5f), 3},
      {i32(1000000), 1000001},
      {i16(20000), 20001},
      {f32(-1.5f), 0},
      {f32(-0.0f), 1},
      {f32(4441.586f), 4442},
      {f32(2.5e6f), 2500001},
      {f32(3.0e7f), 30000001},
      {f32(std::numeric_limits<float>::max()), std::numeric_limits<uint64_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_passes(c.end), c.passes) << c.end.number();
  }
}

TEST(StateValue, CharacterToString) {
  EXPECT_EQ(char_to_string(45), u"-");
  EXPECT_EQ(char_to_string(32), u" ");
  // Code 0 gives a one-character string holding NUL, not an empty string.
  EXPECT_EQ(char_to_string(0), std::u16string(1, u'\0'));
  EXPECT_EQ(char_to_string(255), u"\u00ff");
  // A negative code takes its 16-bit pattern; beyond 16 bits no character.
  EXPECT_EQ(char_to_string(-1), u"\uffff");
  EXPECT_EQ(char_to_string(0x1002B), u"");
}

}  // namespace
