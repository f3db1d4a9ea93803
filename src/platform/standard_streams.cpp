#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Puts /dev/null on the closed descriptor `fd`.
void ReserveWithNull(int fd, int flags) {
  int null = open("/dev/null", flags | O_NOCTTY);
  if (null < 0 || null == fd) {
    return;
  }
  // The lowest free number is `fd` as long as the lower ones are open; they
  // are reserved first, but one of them may have stayed closed.
  if (dup2(null, fd) < 0) {
    (void)close(null);
    return;
  }
  (void)close(null);
}

}  // namespace

ClosedStandardStreams GuardStandardDescriptors() {
  ClosedStandardStreams closed;
  closed.input = IsClosed(STDIN_FILENO);
  closed.output = IsClosed(STDOUT_FILENO);
  closed.error = IsClosed(STDERR_FILENO);
  if (closed.input) {
    ReserveWithNull(STDIN_FILENO, O_RDONLY);
  }
  if (closed.output) {
    ReserveWithNull(STDOUT_FILENO, O_WRONLY);
  }
  if (closed.error) {
    ReserveWithNull(STDERR_FILENO, O_WRONLY);
  }
  return closed;
}

}  // namespace platform
