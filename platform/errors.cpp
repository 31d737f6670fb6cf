/*
 * Throw helpers that turn a failing status, a bad subscript or a float fault into a PlatformError
 * of the matching kind.
 */
#include "errors.h"

void check_status(CallStatus status, const char* what) {
  if (status != CallStatus::ok) {
    // The message carries the status number, for example "X failed with status -1".
    throw PlatformError(PlatformError::Kind::failure_status,
                        std::string(what) + " failed with status " +
                            std::to_string(static_cast<int32_t>(status)));
  }
}

void raise_subscript_error() {
  throw PlatformError(PlatformError::Kind::subscript, "subscript out of range");
}

void raise_float_error() {
  throw PlatformError(PlatformError::Kind::float_error, "invalid or overflowing float operation");
}
