/*
 * Checks a table of errno values against the DOS numbers they should map to, and that the Status
 * built from one still carries that errno value.
 */
#include "platform/host_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace platform {
namespace {

TEST(ErrorNumberFor, HostErrorsMapToDosNumbers) {
  testing_support::TempDir temp;
  struct Mapping {
    int host_errno;
    ErrorNumber expected;
  };
  const std::vector<Mapping> mappings = {
      {ENOENT, kFileNotFound},     {ENOTDIR, kPathNotFound}, {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},  {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},      {EISDIR, kAccessDenied},  {EIO, kAccessDenied},
      {ELOOP, kAccessDenied},      {EBADF, kFileNotOpen},    {EINVAL, kAccessDenied},
      {EEXIST, kFileExists},
  };
  for (const Mapping& mapping : mappings) {
    SCOPED_TRACE(std::string("errno ") + std::to_string(mapping.host_errno));
    EXPECT_EQ(ErrorNumberFor(mapping.host_errno), mapping.expected);
    // Several errno values share kAccessDenied, so the number alone can't tell EIO from EACCES;
    // the cause kept in the Status does.
    EXPECT_EQ(HostFailure(mapping.host_errno).host_errno(), mapping.host_errno);
  }
}

}  // namespace
}  // namespace platform
