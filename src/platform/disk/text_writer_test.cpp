#include "platform/disk/text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/disk/real_disk.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

TEST(TextWriter, WritesBytesAsTheyAreAndEmptiesAnOldFile) {
  testing_support::TempDir temp;
  testing_support::WriteFile(temp / "VARN.ASC", "an old list that is longer");
  RealDisk disk(temp.path());
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("varn.asc").ok());
  const std::string bytes = std::string("\x1b[0;36m \xC4\xC4\r\n\x01\0end", 14);
  ASSERT_TRUE(writer.Write(bytes).ok());
  ASSERT_TRUE(writer.Write("").ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(testing_support::ReadFile(temp / "VARN.ASC"), bytes);
}

// The standard output gets each write at once: whoever reads it sees each
// line as it comes.
TEST(TextWriter, EmptyPathWritesTheStandardOutput) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("").ok());
  ASSERT_TRUE(writer.Write("\xC4 line\r\n").ok());
  EXPECT_EQ(disk.standard_output(), "\xC4 line\r\n");
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(disk.standard_output(), "\xC4 line\r\n");
  EXPECT_TRUE(disk.files_written().empty());
}

// A failure of the disk shows where the buffer goes out to it: here at the
// close, which still releases the file.
TEST(TextWriter, FailuresAndClosedFile) {
  struct FaultCase {
    std::string name;
    FaultInjectingDisk::Fault fault;
    ErrorNumber injected;
    ErrorNumber reported;
    std::string cause_text;
  };
  const std::vector<FaultCase> cases = {
      {"short write (disk full)", FaultInjectingDisk::Fault::kShortWrite, kNoError, kDiskWriteError,
       "No space left on device"},
      {"failed write", FaultInjectingDisk::Fault::kError, kAccessDenied, kAccessDenied, "Permission denied"},
  };
  for (const FaultCase& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::TempDir temp;
    MemoryDisk memory;
    FaultInjectingDisk disk(memory);
    TextWriter writer(disk);
    ASSERT_TRUE(writer.Create("varn.ans").ok());
    disk.FailAt(2, test.injected, test.fault);
    ASSERT_TRUE(writer.Write("0123456789").ok());
    Status closed = writer.Close();
    EXPECT_EQ(closed.error(), test.reported);
    EXPECT_EQ(CauseText(closed), test.cause_text);
    EXPECT_EQ(disk.operations().back().kind, "close");
    EXPECT_EQ(memory.open_count(), 0u);
    EXPECT_EQ(writer.Write("x").error(), kFileNotOpen);
    EXPECT_EQ(writer.Close().error(), kFileNotOpen);
  }

  testing_support::TempDir temp;
  MemoryDisk memory;
  TextWriter writer(memory);
  EXPECT_EQ(writer.Create("nodir\\varn.ans").error(), kPathNotFound);
  EXPECT_EQ(writer.Write("x").error(), kFileNotOpen);
}

// The file's bytes wait in the buffer and reach the disk in one write at a
// sync, at the close, or when the writer goes (as a stopped run leaves its
// display lists), in the order written.
TEST(TextWriter, AFileIsWrittenBehindItsBuffer) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  FaultInjectingDisk disk(memory);
  auto writes = [&disk] {
    return std::count_if(disk.operations().begin(), disk.operations().end(),
                         [](const auto& operation) { return operation.kind == "write"; });
  };
  {
    TextWriter writer(disk);
    ASSERT_TRUE(writer.CreateTemporary("varn.$as").ok());
    ASSERT_TRUE(writer.Write("first\r\n").ok());
    ASSERT_TRUE(writer.Write("second\r\n").ok());
    EXPECT_EQ(memory.Content("varn.$as"), "");
    EXPECT_EQ(writes(), 0);
    ASSERT_TRUE(writer.Sync().ok());
    EXPECT_EQ(memory.Content("varn.$as"), "first\r\nsecond\r\n");
    EXPECT_EQ(memory.sync_count("varn.$as"), 1);
    // Only the temporary's name is left to the sync after its rename.
    EXPECT_EQ(memory.UnsyncedChanges(), 1u);
    EXPECT_EQ(writes(), 1);
    ASSERT_TRUE(writer.Write("third").ok());
    ASSERT_TRUE(writer.Sync().ok());
    ASSERT_TRUE(writer.Sync().ok());  // nothing left to write
    EXPECT_EQ(writes(), 2);
    ASSERT_TRUE(writer.Write("fourth").ok());
  }
  EXPECT_EQ(memory.Content("varn.$as"), "first\r\nsecond\r\nthirdfourth");
  EXPECT_EQ(writes(), 3);
  EXPECT_EQ(memory.open_count(), 0u);
}

// What would not fit sends the buffer out first; a write as large as the
// buffer goes to the disk whole, after what was buffered before it.
TEST(TextWriter, TheBufferNeverGrowsBeyondItsSize) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  FaultInjectingDisk disk(memory);
  const std::string half(TextWriter::kBufferSize / 2, 'h');
  const std::string whole(TextWriter::kBufferSize, 'w');
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("varn.asc").ok());
  ASSERT_TRUE(writer.Write(half).ok());
  ASSERT_TRUE(writer.Write(half).ok());  // fills it to the brim, no more
  EXPECT_EQ(memory.Content("varn.asc"), "");
  ASSERT_TRUE(writer.Write("x").ok());
  EXPECT_EQ(memory.Content("varn.asc"), half + half);
  ASSERT_TRUE(writer.Write(whole).ok());
  EXPECT_EQ(memory.Content("varn.asc"), half + half + "x" + whole);
  ASSERT_TRUE(writer.Close().ok());
  std::vector<std::string> kinds;
  for (const auto& operation : disk.operations()) {
    kinds.push_back(operation.kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"open", "write", "write", "write", "close"}));

  // A failure of the write that makes room is the failure of the write
  // that needed it.
  MemoryDisk other_memory;
  FaultInjectingDisk failing(other_memory);
  TextWriter other(failing);
  ASSERT_TRUE(other.Create("varn.asc").ok());
  ASSERT_TRUE(other.Write(half).ok());
  failing.FailAt(2, kNoError, FaultInjectingDisk::Fault::kShortWrite);
  EXPECT_EQ(other.Write(whole).error(), kDiskWriteError);
}

// A sync writes the buffer out first; when that fails, the disk is not asked
// to sync what it did not get.
TEST(TextWriter, ASyncAfterAFailedWriteIsNotAsked) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  FaultInjectingDisk disk(memory);
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("varn.asc").ok());
  ASSERT_TRUE(writer.Write("a line").ok());
  disk.FailAt(2, kAccessDenied);
  EXPECT_EQ(writer.Sync().error(), kAccessDenied);
  EXPECT_EQ(disk.operations().size(), 2u);
  EXPECT_EQ(memory.sync_count("varn.asc"), 0);
  // What failed is gone: the close has nothing left to write.
  EXPECT_TRUE(writer.Close().ok());
  EXPECT_EQ(memory.Content("varn.asc"), "");
}

// On the host the full disk shows when the buffer goes out, at the latest at
// the close.
TEST(TextWriter, AFullDiskShowsWhenTheBufferGoesOut) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  testing_support::TempDir temp;
  RealDisk disk(temp.path());
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("\\dev\\full").ok());
  ASSERT_TRUE(writer.Write("a line\r\n").ok());
  Status closed = writer.Close();
  EXPECT_EQ(closed.error(), kDiskWriteError);
  EXPECT_EQ(CauseText(closed), "No space left on device");
}

}  // namespace
}  // namespace platform
