#include "platform/host_failure.h"

#include <cerrno>

namespace platform {

ErrorNumber ErrorNumberFor(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kFileNotOpen;
    case EEXIST:
      return kFileExists;
    default:
      // Permission, read-only file systems, directories and every other
      // host failure read as "access denied".
      return kAccessDenied;
  }
}

Status HostFailure(int host_errno) { return Status(ErrorNumberFor(host_errno), HostCause(host_errno)); }

}  // namespace platform
