#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// What a platform service returns: success, or a failure the caller must test.
enum class CallStatus : int32_t { ok = 0, failure = -1 };

// The platform's run-time errors. No handler of the form catches them; they
// reach the top of the program, which reports them and exits with status 1.
class PlatformError : public std::runtime_error {
 public:
  enum class Kind { failure_status, subscript, float_error, overflow, division_by_zero, picture,
              out_of_memory };

  PlatformError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Raises the platform's error for `what` when `status` is a failure.
void check_status(CallStatus status, const char* what);
[[noreturn]] void raise_subscript_error();
[[noreturn]] void raise_float_error();
