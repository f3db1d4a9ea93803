#include "platform/fault_injecting_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

constexpr ErrorNumber kInjected = 29;

// One of each operation on "DATA\LIST.BBS"; the errors of each step in order.
std::vector<ErrorNumber> RunEveryOperation(Disk& disk) {
  std::vector<ErrorNumber> errors;
  auto handle = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  errors.push_back(handle.error());
  if (!handle.ok()) {
    return errors;
  }
  std::byte buffer[4];
  errors.push_back(disk.Read(*handle, buffer).error());
  errors.push_back(disk.Write(*handle, AsBytes("xy")).error());
  errors.push_back(disk.Seek(*handle, 1).error());
  errors.push_back(disk.Size(*handle).error());
  errors.push_back(disk.Truncate(*handle, 3).error());
  errors.push_back(disk.Append(*handle, AsBytes("z")).error());
  errors.push_back(disk.Lock(*handle, LockWait::kNoWait).error());
  errors.push_back(disk.Sync(*handle).error());
  errors.push_back(disk.SameFile("DATA\\LIST.BBS", "data\\list.bbs").error());
  errors.push_back(disk.Close(*handle).error());
  return errors;
}

constexpr std::size_t kOperationCount = 11;

TEST(FaultInjectingDisk, OperationsAreNamedByKindAndPath) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("data/list.bbs", "abcdef");
  FaultInjectingDisk disk(memory);
  EXPECT_EQ(RunEveryOperation(disk), std::vector<ErrorNumber>(kOperationCount, kNoError));
  EXPECT_FALSE(disk.fault_fired());

  const std::vector<std::string> kinds = {"open",   "read", "write", "seek",     "size", "truncate",
                                          "append", "lock", "sync",  "samefile", "close"};
  ASSERT_EQ(disk.operations().size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i + 1));
    EXPECT_EQ(disk.operations()[i].kind, kinds[i]);
    EXPECT_EQ(disk.operations()[i].path, "DATA\\LIST.BBS");
  }
  EXPECT_EQ(memory.Content("data/list.bbs"), "abcz");
  EXPECT_EQ(memory.sync_count("data/list.bbs"), 1);
}

TEST(FaultInjectingDisk, OnlyTheChosenOperationFails) {
  for (std::uint64_t failing = 1; failing <= kOperationCount; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    testing_support::TempDir temp;
    MemoryDisk memory;
    memory.AddFile("data/list.bbs", "abcdef");
    FaultInjectingDisk disk(memory);
    disk.FailAt(failing, kInjected);
    std::vector<ErrorNumber> errors = RunEveryOperation(disk);

    std::vector<ErrorNumber> expected(failing == 1 ? 1 : kOperationCount, kNoError);
    expected[failing - 1] = kInjected;
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(disk.fault_fired());
    EXPECT_EQ(disk.operations().size(), expected.size());
    EXPECT_EQ(memory.open_count(), 0u);
  }
}

TEST(FaultInjectingDisk, NoFaultAtZeroOrBeyondTheLastOperation) {
  for (std::uint64_t index : {std::uint64_t{0}, std::uint64_t{kOperationCount + 1}}) {
    SCOPED_TRACE(index);
    testing_support::TempDir temp;
    MemoryDisk memory;
    memory.AddFile("data/list.bbs", "abcdef");
    FaultInjectingDisk disk(memory);
    disk.FailAt(index, kInjected);
    EXPECT_EQ(RunEveryOperation(disk), std::vector<ErrorNumber>(kOperationCount, kNoError));
    EXPECT_FALSE(disk.fault_fired());
  }
}

TEST(FaultInjectingDisk, ShortWriteStoresHalfAndSaysSo) {
  using Write = Result<std::size_t> (Disk::*)(FileHandle, std::span<const std::byte>);
  for (Write write : {&Disk::Write, &Disk::Append}) {
    testing_support::TempDir temp;
    MemoryDisk memory;
    FaultInjectingDisk disk(memory);
    auto handle = disk.Open("out.txt", OpenMode::kCreateWrite);
    ASSERT_TRUE(handle.ok());
    disk.FailAt(2, kNoError, FaultInjectingDisk::Fault::kShortWrite);
    auto written = (disk.*write)(*handle, AsBytes("0123456789"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 5u);
    EXPECT_TRUE(disk.fault_fired());
    EXPECT_EQ(written.host_errno(), ENOSPC);
    // The next write goes through whole.
    written = (disk.*write)(*handle, AsBytes("abc"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 3u);
    EXPECT_TRUE(disk.Close(*handle).ok());
    EXPECT_EQ(memory.Content("out.txt"), "01234abc");
  }
}

// An injected error reads as the host's failure of that number would.
TEST(FaultInjectingDisk, InjectedErrorsCarryTheHostsCause) {
  testing_support::TempDir temp;
  struct CauseCase {
    ErrorNumber error;
    std::string text;
  };
  const std::vector<CauseCase> cases = {
      {kFileNotFound, "No such file or directory"},
      {kPathNotFound, "No such file or directory"},
      {kTooManyOpenFiles, "Too many open files"},
      {kAccessDenied, "Permission denied"},
      {kFileExists, "File exists"},
      {kDiskReadError, "the file ends inside a record"},
      {kDiskWriteError, "No space left on device"},
      {kFileNotOpen, "not open"},
      {kInterrupted, "Interrupted system call"},
      {kInjected, "Input/output error"},
  };
  for (const CauseCase& test : cases) {
    SCOPED_TRACE(test.error);
    // Every kind of operation, failed in turn.
    for (std::size_t index = 1; index <= kOperationCount; ++index) {
      SCOPED_TRACE("operation " + std::to_string(index));
      MemoryDisk memory;
      memory.AddFile("data/list.bbs", "abcdef");
      FaultInjectingDisk disk(memory);
      disk.FailAt(index, test.error);
      Status failed;
      auto handle = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
      std::byte buffer[4];
      const std::vector<std::function<Status()>> operations = {
          [&] { return handle.status(); },
          [&] { return disk.Read(*handle, buffer).status(); },
          [&] { return disk.Write(*handle, AsBytes("xy")).status(); },
          [&] { return disk.Seek(*handle, 1); },
          [&] { return disk.Size(*handle).status(); },
          [&] { return disk.Truncate(*handle, 3); },
          [&] { return disk.Append(*handle, AsBytes("z")).status(); },
          [&] { return disk.Lock(*handle, LockWait::kNoWait).status(); },
          [&] { return disk.Sync(*handle); },
          [&] { return disk.SameFile("DATA\\LIST.BBS", "data\\list.bbs").status(); },
          [&] { return disk.Close(*handle); },
      };
      for (std::size_t i = 0; i < index && failed.ok(); ++i) {
        failed = operations[i]();
      }
      EXPECT_EQ(failed.error(), test.error);
      EXPECT_EQ(CauseText(failed), test.text);
    }
  }
}

// The questions a run asks only for its notes pass through and are not
// counted, so they move no fault point of a run.
TEST(FaultInjectingDisk, NoteQuestionsPassThroughUncounted) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("data/list.bbs", "");
  memory.MakeStandardInputATerminal();
  memory.HoldLockElsewhere("data/list.bbs", 4711);
  FaultInjectingDisk disk(memory);
  auto list = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  auto input = disk.Open("", OpenMode::kRead);
  ASSERT_TRUE(list.ok() && input.ok());
  disk.FailAt(3, kInjected);
  EXPECT_EQ(disk.HostPath("DATA\\LIST.BBS"), "DATA/LIST.BBS");
  EXPECT_EQ(disk.IsTerminal(*input).value(), true);
  EXPECT_EQ(disk.IsTerminal(*list).value(), false);
  EXPECT_EQ(disk.LockHolder(*list).value(), std::optional<int>(4711));
  EXPECT_EQ(disk.operations().size(), 2u);
  EXPECT_FALSE(disk.fault_fired());
  EXPECT_EQ(disk.Close(*list).error(), kInjected);
}

TEST(FaultInjectingDisk, FailedCloseStillReleasesTheHandle) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("a.txt", "a");
  FaultInjectingDisk disk(memory);
  auto handle = disk.Open("a.txt", OpenMode::kRead);
  ASSERT_TRUE(handle.ok());
  disk.FailAt(2, kInjected);
  EXPECT_EQ(disk.Close(*handle).error(), kInjected);
  EXPECT_EQ(memory.open_count(), 0u);
  EXPECT_EQ(disk.Close(*handle).error(), kFileNotOpen);

  // A handle that the inner disk gives out again belongs to its new file.
  memory.AddFile("b.txt", "b");
  auto other = disk.Open("b.txt", OpenMode::kRead);
  ASSERT_TRUE(other.ok());
  std::byte buffer[1];
  ASSERT_TRUE(disk.Read(*other, buffer).ok());
  EXPECT_EQ(disk.operations().back().path, "b.txt");
}

TEST(FaultInjectingDisk, FailedOpenOpensNothing) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  FaultInjectingDisk disk(memory);
  disk.FailAt(1, kInjected);
  EXPECT_EQ(disk.Open("new.txt", OpenMode::kCreateWrite).error(), kInjected);
  EXPECT_FALSE(memory.Exists("new.txt"));
  EXPECT_EQ(memory.open_count(), 0u);
}

}  // namespace
}  // namespace platform
