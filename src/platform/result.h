#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

namespace platform {

// A DOS error number; 0 means success. These are the numbers a failed file
// operation reports and the exit code of a run that a file error ends.
using ErrorNumber = std::uint16_t;

inline constexpr ErrorNumber kNoError = 0;
inline constexpr ErrorNumber kFileNotFound = 2;
inline constexpr ErrorNumber kPathNotFound = 3;
inline constexpr ErrorNumber kTooManyOpenFiles = 4;
inline constexpr ErrorNumber kAccessDenied = 5;
inline constexpr ErrorNumber kFileExists = 80;       // a new file's name is taken
inline constexpr ErrorNumber kDiskReadError = 100;   // record read ended early
inline constexpr ErrorNumber kDiskWriteError = 101;  // write wrote fewer bytes (disk full)
inline constexpr ErrorNumber kFileNotOpen = 103;
// A call that was blocked waiting (a pipe, a FIFO, a lock) and ended because
// a break or a stop signal arrived. No DOS number and never an exit code:
// the run stops as for the break.
inline constexpr ErrorNumber kInterrupted = 0xFFFF;

// The outcome of an operation that yields nothing but success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  explicit Status(ErrorNumber error) : error_(error) {}

  bool ok() const { return error_ == kNoError; }
  ErrorNumber error() const { return error_; }

 private:
  ErrorNumber error_ = kNoError;
};

// A value or the error number that prevented it. Asking an error for its
// value is a programming error, caught by an assertion in debug builds.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Status status) : error_(status.error()) {}  // NOLINT: implicit by design

  static Result Error(ErrorNumber error) { return Result(Status(error)); }

  bool ok() const { return error_ == kNoError; }
  ErrorNumber error() const { return error_; }
  Status status() const { return Status(error_); }

  const T& value() const& {
    assert(ok() && "value() of an error");
    return value_;
  }
  T& value() & {
    assert(ok() && "value() of an error");
    return value_;
  }
  T&& value() && {
    assert(ok() && "value() of an error");
    return std::move(value_);
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }

 private:
  T value_{};
  ErrorNumber error_ = kNoError;
};

}  // namespace platform
