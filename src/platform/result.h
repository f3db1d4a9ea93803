#pragma once

#include <cassert>
#include <cstdint>
#include <string>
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

// Why an operation failed, beside its DOS error number, for the line that
// tells the user. A positive value is the host's errno value as the failing
// call left it; the negative values are the conditions that the host layer
// finds itself, where no call of the host failed.
enum class Cause : std::int32_t {
  kNone = 0,                // not known: the error number alone tells
  kRecordCutShort = -1,     // the file ends inside a record (100)
  kShortWrite = -2,         // the disk took fewer bytes than it was given (101)
  kNotOpen = -3,            // no file is open under the handle (103)
  kReadOnlyAttribute = -4,  // the file has no write permission bit at all (5)
  kNulInName = -5,          // the name holds a NUL byte, so names no file (2)
  kClosedAtStart = -6,      // a standard stream that was closed when the program started (103)
  kDamagedArchive = -7,     // a member of an archive is damaged or cut short (100)
  kNotPlainFile = -8,       // a FIFO, a device or the like where a plain file must be (5)
  kLinkOfAnotherUser = -9,  // a symbolic link that neither this user nor the directory's owner made (5)
  kNameChanged = -10,       // the name led elsewhere once the file was open (5)
};

// The cause for the host's errno value `host_errno` (above 0).
constexpr Cause HostCause(int host_errno) { return static_cast<Cause>(host_errno); }
// The host's errno value of a cause; 0 when the host gave none.
constexpr int HostErrnoOf(Cause cause) {
  int value = static_cast<int>(cause);
  return value > 0 ? value : 0;
}

// The outcome of an operation that yields nothing but success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  explicit Status(ErrorNumber error, Cause cause = Cause::kNone) : error_(error), cause_(cause) {}

  bool ok() const { return error_ == kNoError; }
  ErrorNumber error() const { return error_; }
  Cause cause() const { return cause_; }
  // The errno value of the host call that failed; 0 when there is none.
  int host_errno() const { return HostErrnoOf(cause_); }

 private:
  ErrorNumber error_ = kNoError;
  Cause cause_ = Cause::kNone;
};

// Every file operation returns one: it stays two words at most.
static_assert(sizeof(Status) <= 8);

// A value or the error that prevented it. Asking an error for its value is a
// programming error, caught by an assertion in debug builds.
//
// A value may carry a cause too: the reason a count came out short, such as
// the host's "no space left" behind a write that stored only part of its
// bytes. It does not make the value an error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // A value that fell short for `cause` (a short count).
  Result(T value, Cause cause) : value_(std::move(value)), cause_(cause) {}
  Result(Status status) : error_(status.error()), cause_(status.cause()) {}  // NOLINT: implicit by design

  static Result Error(ErrorNumber error, Cause cause = Cause::kNone) { return Result(Status(error, cause)); }

  bool ok() const { return error_ == kNoError; }
  ErrorNumber error() const { return error_; }
  Cause cause() const { return cause_; }
  int host_errno() const { return HostErrnoOf(cause_); }
  Status status() const { return Status(error_, cause_); }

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
  Cause cause_ = Cause::kNone;
};

// The reason of a failure in words, for the line on the standard error that
// reports it: the host's own text for its errno value ("Permission denied",
// "No space left on device", "Is a directory"), a plain text for the host
// layer's own conditions, and a text for the error number where no cause is
// known ("not open" for 103). Empty for a success.
std::string CauseText(const Status& status);

// True when the failure is the file's permissions: it has no write
// permission bit at all (the read-only attribute), or the host denied this
// user the access. Not a read-only file system, nor a directory in the
// file's place: changing the file's mode mends neither.
bool IsPermissionDenied(const Status& status);

}  // namespace platform
