#include "platform/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/disk/disk.h"

namespace platform {
namespace {

TEST(Result, HoldsAValueOrAnError) {
  Result<std::string> value(std::string("text"));
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "text");
  EXPECT_EQ(*value, "text");

  Result<std::string> error = Result<std::string>::Error(kAccessDenied);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), kAccessDenied);
  EXPECT_EQ(error.status().error(), kAccessDenied);
}

// The cause travels with the error number wherever a status is handed on:
// into a result, out of it again, and through a result of another type.
TEST(Result, TheCauseTravelsWithTheError) {
  const Status denied(kAccessDenied, HostCause(EACCES));
  EXPECT_EQ(denied.host_errno(), EACCES);
  Result<int> as_result = denied;
  EXPECT_EQ(as_result.error(), kAccessDenied);
  EXPECT_EQ(as_result.host_errno(), EACCES);
  Result<std::string> handed_on = as_result.status();
  EXPECT_EQ(handed_on.status().cause(), HostCause(EACCES));

  // An error made without a cause, as the layers above still make them,
  // has none; so does a condition of the host layer itself.
  EXPECT_EQ(Status(kFileNotOpen).cause(), Cause::kNone);
  EXPECT_EQ(Status(kFileNotOpen).host_errno(), 0);
  EXPECT_EQ(Status(kDiskReadError, Cause::kRecordCutShort).host_errno(), 0);

  // A short count is a value, not an error, that says why it is short.
  Result<std::size_t> short_count(std::size_t{3}, HostCause(ENOSPC));
  EXPECT_TRUE(short_count.ok());
  EXPECT_EQ(*short_count, 3u);
  EXPECT_EQ(ShortWriteStatus(short_count.cause()).error(), kDiskWriteError);
  EXPECT_EQ(ShortWriteStatus(short_count.cause()).host_errno(), ENOSPC);
  EXPECT_EQ(ShortWriteStatus(Cause::kNone).cause(), Cause::kShortWrite);
}

// Which failures a change of the file's mode mends.
TEST(IsPermissionDenied, OnlyTheFilesPermissions) {
  EXPECT_TRUE(IsPermissionDenied(Status(kAccessDenied, Cause::kReadOnlyAttribute)));
  EXPECT_TRUE(IsPermissionDenied(Status(kAccessDenied, HostCause(EACCES))));
  EXPECT_FALSE(IsPermissionDenied(Status(kAccessDenied, HostCause(EROFS))));
  EXPECT_FALSE(IsPermissionDenied(Status(kAccessDenied, HostCause(EISDIR))));
  EXPECT_FALSE(IsPermissionDenied(Status(kAccessDenied, HostCause(EPERM))));
  EXPECT_FALSE(IsPermissionDenied(Status(kAccessDenied)));
  EXPECT_FALSE(IsPermissionDenied(Status(kFileNotFound, HostCause(ENOENT))));
  EXPECT_FALSE(IsPermissionDenied(Status()));
}

// What the line on the standard error says for each kind of failure.
TEST(CauseText, OfEachKindOfFailure) {
  struct TextCase {
    const char* what;
    Status status;
    std::string text;
  };
  const std::vector<TextCase> cases = {
      // The host's own words for its errno values.
      {"permission", Status(kAccessDenied, HostCause(EACCES)), "Permission denied"},
      {"read-only file system", Status(kAccessDenied, HostCause(EROFS)), "Read-only file system"},
      {"a directory", Status(kAccessDenied, HostCause(EISDIR)), "Is a directory"},
      {"missing file", Status(kFileNotFound, HostCause(ENOENT)), "No such file or directory"},
      {"a path through a file", Status(kPathNotFound, HostCause(ENOTDIR)), "Not a directory"},
      {"too many files", Status(kTooManyOpenFiles, HostCause(EMFILE)), "Too many open files"},
      {"name taken", Status(kFileExists, HostCause(EEXIST)), "File exists"},
      {"disk full", Status(kDiskWriteError, HostCause(ENOSPC)), "No space left on device"},
      {"file-size limit", Status(kDiskWriteError, HostCause(EFBIG)), "File too large"},
      {"quota", Status(kDiskWriteError, HostCause(EDQUOT)), "Disk quota exceeded"},
      {"reader went away", Status(kAccessDenied, HostCause(EPIPE)), "Broken pipe"},
      {"device failure", Status(kDiskWriteError, HostCause(EIO)), "Input/output error"},
      // The host layer's own conditions.
      {"record cut short", Status(kDiskReadError, Cause::kRecordCutShort), "the file ends inside a record"},
      {"short write", Status(kDiskWriteError, Cause::kShortWrite),
       "disk full (fewer bytes written than given)"},
      {"not open", Status(kFileNotOpen, Cause::kNotOpen), "not open"},
      {"read-only attribute", Status(kAccessDenied, Cause::kReadOnlyAttribute),
       "read-only (no write permission bit)"},
      {"NUL in the name", Status(kFileNotFound, Cause::kNulInName), "the name holds a NUL byte"},
      {"stream closed at the start", Status(kFileNotOpen, Cause::kClosedAtStart),
       "closed when the program started"},
      {"damaged archive", Status(kDiskReadError, Cause::kDamagedArchive),
       "the archive's data is damaged or cut short"},
      {"another user's link", Status(kAccessDenied, Cause::kLinkOfAnotherUser),
       "a symbolic link of another user, which is not followed"},
      {"a FIFO for a file", Status(kAccessDenied, Cause::kNotPlainFile), "not a plain file"},
      {"a name swapped", Status(kAccessDenied, Cause::kNameChanged),
       "the name was changed while the file was opened"},
      // No cause known: the error number speaks.
      {"103 alone", Status(kFileNotOpen), "not open"},
      {"100 alone", Status(kDiskReadError), "the file ends inside a record"},
      {"101 alone", Status(kDiskWriteError), "disk full"},
      {"5 alone", Status(kAccessDenied), "access denied"},
      {"2 alone", Status(kFileNotFound), "file not found"},
      {"interrupted", Status(kAccessDenied, HostCause(EINTR)), "Interrupted system call"},
      {"a number of its own", Status(29), "error 29"},
      {"success", Status(), ""},
  };
  for (const TextCase& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(CauseText(test.status), test.text);
  }
}

// Taking the value of an error is a fault in the caller, which a debug build
// catches at once instead of handing on a default value.
TEST(ResultDeathTest, TheValueOfAnErrorIsCaughtInDebugBuilds) {
  Result<int> error = Result<int>::Error(kDiskReadError);
  EXPECT_DEBUG_DEATH((void)error.value(), "value\\(\\) of an error");
  EXPECT_DEBUG_DEATH((void)*error, "value\\(\\) of an error");
  EXPECT_DEBUG_DEATH((void)std::move(error).value(), "value\\(\\) of an error");
}

}  // namespace
}  // namespace platform
