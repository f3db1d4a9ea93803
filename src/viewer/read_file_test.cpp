#include "viewer/read_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"

namespace viewer {
namespace {

TEST(ReadWholeFile, ReadsEveryByteAndLeavesNothingOpen) {
  // The file is stored with a backslash and capitals, and asked for with a slash and small
  // letters.
  platform::MemoryDisk disk;
  // Longer than one read, with bytes a text reader would stop at.
  std::string content(200 * 1024, 'x');
  content[10] = '\x1A';
  content[20] = '\0';
  content.back() = '\r';
  disk.AddFile("DATA\\BBSLIST.BBS", content, /*read_only=*/true);

  auto read = ReadWholeFile(disk, "data/bbslist.bbs");

  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, content);
  EXPECT_EQ(disk.open_count(), 0u);
  EXPECT_TRUE(disk.files_written().empty());
}

TEST(ReadWholeFile, ReportsTheFirstFailingOperation) {
  struct Case {
    std::uint64_t operation;  // 1 the open, 2 the first read, ...
    platform::ErrorNumber error;
  };
  // A file of 100 bytes fits one read, so the run is open, read of 100 bytes, read of none, close:
  // operations 1 to 4.
  const Case cases[] = {
      {1, platform::kPathNotFound},
      {2, platform::kAccessDenied},
      {3, platform::kAccessDenied},  // the read at the end
      {4, platform::kAccessDenied},  // the close
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    platform::MemoryDisk memory;
    memory.AddFile("varn.ans", std::string(100, 'a'));
    platform::FaultInjectingDisk disk(memory);
    disk.FailAt(c.operation, c.error);

    auto read = ReadWholeFile(disk, "varn.ans");

    EXPECT_TRUE(disk.fault_fired());
    EXPECT_EQ(read.error(), c.error);
    // Asked of the disk underneath, to show that no handle is left behind even when the read or
    // the close reports a failure.
    EXPECT_EQ(memory.open_count(), 0u);
  }
}

TEST(ReadWholeFile, EmptyNameIsNoFileNotTheStandardInput) {
  platform::MemoryDisk disk;
  // Gives the standard input something to read, so that taking the empty name for it would succeed
  // and fail the test.
  disk.SetStandardInput("not a list");
  auto read = ReadWholeFile(disk, "");
  EXPECT_EQ(read.error(), platform::kFileNotFound);
  EXPECT_TRUE(disk.files_read().empty());
}

TEST(ReadFailureText, NamesTheErrorAndItsNumber) {
  EXPECT_EQ(ReadFailureText(platform::kFileNotFound), "file not found (error 2)");
  EXPECT_EQ(ReadFailureText(platform::kPathNotFound), "path not found (error 3)");
  EXPECT_EQ(ReadFailureText(platform::kAccessDenied), "access denied (error 5)");
  // An error with no wording of its own gets the general one, and its number tells it apart.
  EXPECT_EQ(ReadFailureText(platform::kDiskReadError), "read failed (error 100)");
}

}  // namespace
}  // namespace viewer
