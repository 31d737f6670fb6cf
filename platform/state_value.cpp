/*
 * Implements StateValue's conversions, its arithmetic and a few number helpers. The whole-number
 * operations compute in 64 bits, then narrow the result through whole_result, which keeps 16 bits
 * when allowed and raises the overflow error beyond 32 bits. A float operand sends + and - through
 * float_result in double precision instead. Errors are thrown as PlatformError of the overflow or
 * division-by-zero kind.
 */
#include "state_value.h"

#include <cmath>
#include <limits>

#include "errors.h"

namespace {

[[noreturn]] void raise_overflow() {
  throw PlatformError(PlatformError::Kind::overflow, "overflow");
}

bool is_float(const StateValue& v) { return v.kind() == StateValue::Kind::f32; }

bool any_i32(const StateValue& a, const StateValue& b) {
  return a.kind() == StateValue::Kind::i32 || b.kind() == StateValue::Kind::i32;
}

// Whole-number results keep the narrowest kind that the operands and the
// value allow: 16 bits unless an operand or the value needs 32.
StateValue whole_result(int64_t r, bool wide) {
  // Example: 30000 + 10000 from two 16-bit operands gives 40000, which leaves the 16-bit range and
  // comes back as 32-bit. With a 32-bit operand, even 2 + 3 comes back as 32-bit.
  if (!wide && r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max()) {
    return StateValue(static_cast<int16_t>(r));
  }
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) {
    raise_overflow();
  }
  return StateValue(static_cast<int32_t>(r));
}

StateValue float_result(double r) {
  // Two floats near the float maximum can add up to a finite double that is still too large for a
  // float; that case raises overflow as well, rather than giving infinity.
  if (!std::isfinite(r) || std::fabs(r) > std::numeric_limits<float>::max()) raise_overflow();
  return StateValue(static_cast<float>(r));
}

int64_t whole(const StateValue& v) {
  // In + and - this sees only whole kinds. In %, a float operand is first rounded half to even, so
  // 7.5 % 2 computes 8 % 2.
  return is_float(v) ? v.to_i32() : static_cast<int64_t>(v.number());
}

}  // namespace

double StateValue::number() const {
  return std::visit(
      [](const auto& v) -> double {
        // The empty kind reads as 0; int16, int32 and float each convert to double exactly.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          return 0.0;
        } else {
          return static_cast<double>(v);
        }
      },
      value_);
}

int32_t StateValue::to_i32() const {
  const double v = number();
  // Rounds half to even, the platform's rule for whole-number conversion.
  const double r = std::nearbyint(v);
  // The negated test also sends NaN to the overflow error, since every comparison with NaN is
  // false. Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    raise_overflow();
  }
  return static_cast<int32_t>(r);
}

StateValue operator+(const StateValue& a, const StateValue& b) {
  if (is_float(a) || is_float(b)) return float_result(a.number() + b.number());
  // Each operand is at most 32 bits, so the 64-bit sum or difference cannot overflow before
  // whole_result checks it.
  return whole_result(whole(a) + whole(b), any_i32(a, b));
}

StateValue operator-(const StateValue& a, const StateValue& b) {
  if (is_float(a) || is_float(b)) return float_result(a.number() - b.number());
  return whole_result(whole(a) - whole(b), any_i32(a, b));
}

StateValue operator%(const StateValue& a, const StateValue& b) {
  const int64_t divisor = whole(b);
  if (divisor == 0) {
    throw PlatformError(PlatformError::Kind::division_by_zero, "division by zero");
  }
  // C++ % truncates toward zero, so -7 % 3 is -1, with the dividend's sign. The result's kind
  // still widens to 32 bits when either operand is 32-bit.
  return whole_result(whole(a) % divisor, any_i32(a, b));
}

uint64_t count_passes(const StateValue& end) {
  const double e = end.number();
  // The negated test gives no passes for NaN as well as for negative ends.
  if (!(e >= 0.0)) return 0;
  // Beyond 2^64 passes the count would outlast any run; cap instead of overflowing.
  if (e >= 18446744073709549568.0) return std::numeric_limits<uint64_t>::max();
  // Example: an end of 3.7 floors to 3 and gives 4 passes (0, 1, 2, 3); an end of 0 gives 1 pass.
  return static_cast<uint64_t>(std::floor(e)) + 1;
}

std::u16string char_to_string(int32_t code) {
  // Codes from -32768 to 65535 are kept; the mask turns a negative code into its 16-bit pattern,
  // so -1 becomes 0xFFFF.
  if (code < std::numeric_limits<int16_t>::min() || code > 0xFFFF) return {};
  return std::u16string(1, static_cast<char16_t>(code & 0xFFFF));
}

const char* kind_name(StateValue::Kind kind) {
  switch (kind) {
    case StateValue::Kind::empty: return "empty";
    case StateValue::Kind::i16: return "16-bit integer";
    case StateValue::Kind::i32: return "32-bit integer";
    case StateValue::Kind::f32: return "32-bit float";
  }
  // Reached only for a Kind value outside the enumerators.
  return "?";
}
