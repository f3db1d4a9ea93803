/*
 * Turns a failed Status into words and tells whether file permissions caused it. The wording comes
 * from the most exact source at hand: the host's errno text, then the host layer's own cause, then
 * the DOS error number alone. Nothing here keeps state between calls.
 */
#include "platform/result.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// What an error number says when nothing more is known about it.
std::string ErrorNumberText(ErrorNumber error) {
  switch (error) {
    case kNoError:
      return {};
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kFileExists:
      return "file exists";
    case kDiskReadError:
      return "the file ends inside a record";
    case kDiskWriteError:
      return "disk full";
    case kFileNotOpen:
      return "not open";
    default:
      return "error " + std::to_string(error);
  }
}

}  // namespace

std::string CauseText(const Status& status) {
  if (status.ok()) {
    return {};
  }
  // Host causes are positive, so the switch below sees only zero or negative ones. Error 101 with
  // ENOSPC gives the host's text, not "disk full".
  if (int host_errno = status.host_errno(); host_errno != 0) {
    return std::strerror(host_errno);
  }
  switch (status.cause()) {
    case Cause::kRecordCutShort:
      return "the file ends inside a record";
    case Cause::kShortWrite:
      return "disk full (fewer bytes written than given)";
    case Cause::kNotOpen:
      return "not open";
    case Cause::kReadOnlyAttribute:
      return "read-only (no write permission bit)";
    case Cause::kNulInName:
      return "the name holds a NUL byte";
    case Cause::kClosedAtStart:
      return "closed when the program started";
    case Cause::kDamagedArchive:
      return "the archive's data is damaged or cut short";
    case Cause::kNotPlainFile:
      return "not a plain file";
    case Cause::kLinkOfAnotherUser:
      return "a symbolic link of another user, which is not followed";
    case Cause::kNameChanged:
      return "the name was changed while the file was opened";
    case Cause::kNone:
      break;
  }
  // Reached for kNone and for a cause without a case above; error 29 alone gives "error 29".
  return ErrorNumberText(status.error());
}

bool IsPermissionDenied(const Status& status) {
  // Looks at the cause, since error 5 also comes with EROFS or EISDIR; a bare 5 gives false.
  return status.cause() == Cause::kReadOnlyAttribute || status.host_errno() == EACCES;
}

}  // namespace platform
