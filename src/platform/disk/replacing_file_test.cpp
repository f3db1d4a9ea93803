#include "platform/disk/replacing_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk/temporary_names.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"

namespace platform {
namespace {

// The standard output, a device and a FIFO are written as the bytes come,
// with nothing to replace and no temporary: the standard output at each
// write, the others behind their writer's buffer, at the latest at the
// commit.
TEST(ReplacingFile, StreamsAreWrittenAsTheBytesCome) {
  MemoryDisk disk;
  disk.AddFile("null.ans", "");
  disk.SetKind("null.ans", {FileType::kCharacterDevice, true});
  for (const std::string path : {"", "null.ans"}) {
    SCOPED_TRACE(path);
    ReplacingFile file(disk);
    ASSERT_TRUE(file.Open(path).ok());
    EXPECT_EQ(file.way(), ReplacingWay::kStream);
    ASSERT_TRUE(file.Write("bytes").ok());
    if (path.empty()) {
      EXPECT_EQ(disk.standard_output(), "bytes");
    }
    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(path.empty() ? disk.standard_output() : disk.Content(path), "bytes");
    EXPECT_EQ(disk.ListDirectory("").value(), std::vector<std::string>{"null.ans"});
  }
  EXPECT_EQ(disk.open_count(), 0u);
}

// Committed, the new bytes stand under the old name; not committed (or
// destroyed), the old file stays and the temporary goes.
TEST(ReplacingFile, OnlyTheCommitPutsTheNewFileInPlace) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "destroyed");
    MemoryDisk disk;
    disk.AddFile("varn.asc", "last week's");
    {
      ReplacingFile file(disk);
      ASSERT_TRUE(file.Open("varn.asc").ok());
      EXPECT_EQ(file.way(), ReplacingWay::kRename);
      EXPECT_EQ(file.temporary(), "varn.$as");
      ASSERT_TRUE(file.Write("this week's").ok());
      EXPECT_EQ(disk.Content("varn.asc"), "last week's");
      if (commit) {
        ASSERT_TRUE(file.Commit().ok());  // synced on the way
        EXPECT_FALSE(file.is_open());
      }
    }
    EXPECT_EQ(disk.Content("varn.asc"), commit ? "this week's" : "last week's");
    EXPECT_FALSE(disk.Exists("varn.$as"));
    EXPECT_EQ(disk.open_count(), 0u);
    EXPECT_EQ(disk.Crash({CrashPlan::Keep::kNone}).Content("varn.asc"),
              commit ? "this week's" : "last week's");
  }
}

// A rename refused at the commit writes the bytes over the old file in
// place, through the file opened at the start; where there was none, into
// a file of its own.
TEST(ReplacingFile, ARefusedRenameWritesInPlaceInstead) {
  for (bool old_there : {true, false}) {
    SCOPED_TRACE(old_there ? "last week's there" : "none yet");
    MemoryDisk memory;
    if (old_there) {
      memory.AddFile("varn.asc", "last week's");
    }
    FaultInjectingDisk disk(memory);
    ReplacingFile file(disk);
    ASSERT_TRUE(file.Open("varn.asc").ok());
    ASSERT_TRUE(file.Write("this week's").ok());
    ASSERT_TRUE(file.Complete().ok());
    const std::size_t before = disk.operations().size();
    disk.FailAt(before + 1, kAccessDenied);
    ASSERT_TRUE(file.Commit().ok());
    ASSERT_TRUE(disk.fault_fired());
    EXPECT_EQ(disk.operations()[before].kind, "rename");
    EXPECT_EQ(file.way(), ReplacingWay::kInPlace);
    EXPECT_EQ(file.in_place_reason(), InPlaceReason::kRenameRefused);
    EXPECT_EQ(file.in_place_cause().error(), kAccessDenied);
    EXPECT_EQ(memory.Content("varn.asc"), "this week's");
    EXPECT_FALSE(memory.Exists("varn.$as"));
    EXPECT_EQ(memory.open_count(), 0u);
  }
}

// A file that could only be made in place, for want of a temporary name,
// is removed again when the replacement is abandoned.
TEST(ReplacingFile, AFileMadeInPlaceGoesWhenAbandoned) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    MemoryDisk disk;
    for (const std::string& name : TemporaryNamesOf("varn.asc")) {
      disk.AddFile(name, "someone's");
      disk.GiveToAnotherUser(name);
    }
    ReplacingFile file(disk);
    ASSERT_TRUE(file.Open("varn.asc").ok());
    EXPECT_EQ(file.way(), ReplacingWay::kInPlace);
    EXPECT_EQ(file.in_place_reason(), InPlaceReason::kNoTemporary);
    EXPECT_EQ(file.passed_over().size(), 11u);
    EXPECT_EQ(disk.Content("varn.asc"), "");
    ASSERT_TRUE(file.Write("this week's").ok());
    ASSERT_TRUE(file.Complete().ok());
    EXPECT_EQ(disk.Content("varn.asc"), "this week's");
    if (commit) {
      ASSERT_TRUE(file.Commit().ok());
    } else {
      file.Abandon();
    }
    EXPECT_EQ(disk.Exists("varn.asc"), commit);
    EXPECT_EQ(disk.Content("varn.$as"), "someone's");
    EXPECT_EQ(disk.open_count(), 0u);
  }
}

// A left-over temporary is taken over only when no run holds its lock: a
// run writing it now keeps it, and this one takes the next name.
TEST(ReplacingFile, ATemporaryThatARunWritesNowIsPassedBy) {
  MemoryDisk disk;
  disk.AddFile("varn.asc", "last week's");
  ReplacingFile first(disk);
  ASSERT_TRUE(first.Open("varn.asc").ok());
  ASSERT_TRUE(first.Write("the first run's").ok());
  ReplacingFile second(disk);
  ASSERT_TRUE(second.Open("varn.asc").ok());
  EXPECT_EQ(second.temporary(), "varn.$a0");
  EXPECT_TRUE(second.passed_over().empty());
  ASSERT_TRUE(second.Write("the second run's").ok());
  ASSERT_TRUE(first.Commit().ok());
  EXPECT_EQ(disk.Content("varn.asc"), "the first run's");
  ASSERT_TRUE(second.Commit().ok());
  EXPECT_EQ(disk.Content("varn.asc"), "the second run's");
  EXPECT_EQ(disk.ListDirectory("").value(), std::vector<std::string>{"varn.asc"});
}

// What cannot be opened as a file is its error, and nothing is changed.
TEST(ReplacingFile, OpenErrorsChangeNothing) {
  MemoryDisk disk;
  disk.AddDirectory("varn.ans");
  disk.AddFile("read.asc", "kept", /*read_only=*/true);
  disk.AddDirectory("closed");
  disk.DenyCreatingIn("closed");
  struct Case {
    std::string path;
    ErrorNumber error;
  };
  for (const Case& c : {Case{"varn.ans", kAccessDenied}, Case{"read.asc", kAccessDenied},
                        Case{"closed\\varn.asc", kAccessDenied}, Case{"nodir\\varn.asc", kPathNotFound}}) {
    SCOPED_TRACE(c.path);
    ReplacingFile file(disk);
    EXPECT_EQ(file.Open(c.path).error(), c.error);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.Write("x").error(), kFileNotOpen);
  }
  EXPECT_EQ(disk.Content("read.asc"), "kept");
  EXPECT_EQ(disk.ListDirectory("").value(), (std::vector<std::string>{"closed", "read.asc", "varn.ans"}));
  EXPECT_EQ(disk.open_count(), 0u);
}

}  // namespace
}  // namespace platform
