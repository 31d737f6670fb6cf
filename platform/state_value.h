#pragma once

#include <cstdint>
#include <string>
#include <variant>

// A dynamically typed number as the form's members hold it: empty, a 16-bit
// integer, a 32-bit integer or a 32-bit float. Empty counts as 0 wherever a
// number is needed; storing and copying keep the kind.
class StateValue {
 public:
  using Storage = std::variant<std::monostate, int16_t, int32_t, float>;
  enum class Kind { empty, i16, i32, f32 };

  StateValue() = default;
  StateValue(int16_t v) : value_(v) {}
  StateValue(int32_t v) : value_(v) {}
  StateValue(float v) : value_(v) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_empty() const { return kind() == Kind::empty; }

  // The numeric value, exact for every kind.
  double number() const;

  // Conversion to a 32-bit integer: whole kinds widen exactly; a float rounds
  // half to even. Out of range raises the platform's overflow error.
  int32_t to_i32() const;

  friend bool operator==(const StateValue& a, const StateValue& b) {
    return a.number() == b.number();
  }
  friend bool operator>=(const StateValue& a, const StateValue& b) {
    return a.number() >= b.number();
  }

 private:
  Storage value_;
};

// Arithmetic as the platform's dynamic numbers do it. Whole operands give the
// wider of their kinds (empty and 16-bit give 16-bit, a 32-bit operand gives
// 32-bit), and a 16-bit result that leaves its range widens to 32 bits; a
// float operand gives a float. Beyond 32 bits raises the overflow error.
StateValue operator+(const StateValue& a, const StateValue& b);
StateValue operator-(const StateValue& a, const StateValue& b);
// Remainder of the whole division, with the dividend's sign; division by zero
// raises the platform's error.
StateValue operator%(const StateValue& a, const StateValue& b);

// How many passes a count from 0 up to `end` in steps of 1 makes: the whole
// part of `end` plus one when `end` is at least 0, none below 0.
uint64_t count_passes(const StateValue& end);

// The platform's character-to-string: one UTF-16 code unit for a code that
// fits one (negative codes take their 16-bit pattern), else an empty string,
// which equals no one-character string.
std::u16string char_to_string(int32_t code);

const char* kind_name(StateValue::Kind kind);
