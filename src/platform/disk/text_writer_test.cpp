#include "platform/disk/text_writer.h"

#include <gtest/gtest.h>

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

TEST(TextWriter, EmptyPathWritesTheStandardOutput) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  TextWriter writer(disk);
  ASSERT_TRUE(writer.Create("").ok());
  ASSERT_TRUE(writer.Write("\xC4 line\r\n").ok());
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(disk.standard_output(), "\xC4 line\r\n");
  EXPECT_TRUE(disk.files_written().empty());
}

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
    Status written = writer.Write("0123456789");
    EXPECT_EQ(written.error(), test.reported);
    EXPECT_EQ(CauseText(written), test.cause_text);
    EXPECT_TRUE(writer.Close().ok());
    EXPECT_EQ(writer.Write("x").error(), kFileNotOpen);
    EXPECT_EQ(writer.Close().error(), kFileNotOpen);
  }

  testing_support::TempDir temp;
  MemoryDisk memory;
  TextWriter writer(memory);
  EXPECT_EQ(writer.Create("nodir\\varn.ans").error(), kPathNotFound);
  EXPECT_EQ(writer.Write("x").error(), kFileNotOpen);
}

}  // namespace
}  // namespace platform
