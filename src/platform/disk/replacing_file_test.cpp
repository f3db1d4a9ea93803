#include "platform/disk/replacing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A commit that leaves the directory's sync to its caller renames and
// says so; the new name is on the disk only once the caller has synced the
// directory, as for two lists that share one sync.
TEST(ReplacingFile, ACommitMayLeaveTheNamesSyncToItsCaller) {
  MemoryDisk disk;
  disk.AddFile("lists\\varn.ans", "last week's ANSI");
  disk.AddFile("lists\\varn.asc", "last week's ASCII");
  ReplacingFile ansi(disk);
  ReplacingFile ascii(disk);
  ASSERT_TRUE(ansi.Open("lists\\varn.ans").ok());
  ASSERT_TRUE(ascii.Open("lists\\varn.asc", std::vector<std::string>{ansi.temporary()}).ok());
  ASSERT_TRUE(ansi.Write("this week's ANSI").ok());
  ASSERT_TRUE(ascii.Write("this week's ASCII").ok());
  EXPECT_FALSE(ansi.renamed());
  ASSERT_TRUE(ansi.Commit(NameSync::kByCaller).ok());
  ASSERT_TRUE(ascii.Commit(NameSync::kByCaller).ok());
  EXPECT_TRUE(ansi.renamed() && ascii.renamed());
  EXPECT_EQ(disk.Content("lists\\varn.ans"), "this week's ANSI");
  MemoryDisk before_sync = disk.Crash({CrashPlan::Keep::kNone});
  EXPECT_EQ(before_sync.Content("lists/varn.ans"), "last week's ANSI");
  EXPECT_EQ(before_sync.Content("lists/varn.asc"), "last week's ASCII");
  ASSERT_TRUE(InOneDirectory(disk, "lists\\varn.ans", "lists\\varn.asc"));
  ASSERT_TRUE(disk.SyncDirectoryOf("lists\\varn.ans").ok());
  MemoryDisk after_sync = disk.Crash({CrashPlan::Keep::kNone});
  EXPECT_EQ(after_sync.Content("lists/varn.ans"), "this week's ANSI");
  EXPECT_EQ(after_sync.Content("lists/varn.asc"), "this week's ASCII");
}

// One directory by its spelling: two spellings of one place count as two,
// which costs a sync more and never one too few; a ".." is never taken
// back, since it may follow a link.
TEST(InOneDirectory, TheDirectoryAsItIsSpelled) {
  MemoryDisk disk;
  struct Case {
    std::string name;
    std::string other;
    bool one;
  };
  const std::vector<Case> cases = {
      {"varn.ans", "varn.asc", true},
      {"lists\\varn.ans", "lists/varn.asc", true},
      {"lists\\varn.ans", "lists\\sub\\..\\varn.asc", false},
      {"lists\\varn.ans", "lists\\.\\varn.asc", false},
      {"lists\\varn.ans", "varn.asc", false},
      {"lists\\varn.ans", "other\\varn.asc", false},
      {"", "varn.asc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " and " + c.other);
    EXPECT_EQ(InOneDirectory(disk, c.name, c.other), c.one);
    EXPECT_EQ(InOneDirectory(disk, c.other, c.name), c.one);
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

// A rename refused at the commit whose write in place then fails too: the
// old file keeps its bytes, and the temporary goes all the same, with the
// commit and with the replacement abandoned after it.
TEST(ReplacingFile, ARefusedRenameThatCannotWriteInPlaceLeavesNoTemporary) {
  // Someone else's file put in the list's place in a sticky directory once
  // the replacement began: the rename is refused.
  auto refuse_the_rename = [](MemoryDisk& memory) {
    memory.MakeSticky("");
    memory.GiveToAnotherUser("varn.asc");
  };
  // Where the write over the old file comes, found on a run without faults.
  std::size_t write_over = 0;
  {
    MemoryDisk memory;
    memory.AddFile("varn.asc", "last week's");
    FaultInjectingDisk disk(memory);
    ReplacingFile file(disk);
    ASSERT_TRUE(file.Open("varn.asc").ok());
    ASSERT_TRUE(file.Write("this week's").ok());
    refuse_the_rename(memory);
    ASSERT_TRUE(file.Commit().ok());
    ASSERT_EQ(file.in_place_reason(), InPlaceReason::kRenameRefused);
    const auto& operations = disk.operations();
    const auto found = std::find_if(operations.begin(), operations.end(), [](const auto& operation) {
      return operation.kind == "write" && operation.path == "varn.asc";
    });
    ASSERT_NE(found, operations.end());
    write_over = static_cast<std::size_t>(found - operations.begin()) + 1;
  }
  for (bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned ? "abandoned after the commit" : "the commit's failure alone");
    MemoryDisk memory;
    memory.AddFile("varn.asc", "last week's");
    FaultInjectingDisk disk(memory);
    {
      ReplacingFile file(disk);
      ASSERT_TRUE(file.Open("varn.asc").ok());
      ASSERT_TRUE(file.Write("this week's").ok());
      refuse_the_rename(memory);
      disk.FailAt(write_over, kDiskWriteError, FaultInjectingDisk::Fault::kShortWrite);
      EXPECT_EQ(file.Commit().error(), kDiskWriteError);
      ASSERT_TRUE(disk.fault_fired());
      EXPECT_FALSE(memory.Exists("varn.$as"));
      if (abandoned) {
        file.Abandon();
      }
    }
    EXPECT_EQ(memory.Content("varn.asc"), "last week's");
    EXPECT_EQ(memory.ListDirectory("").value(), std::vector<std::string>{"varn.asc"});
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
