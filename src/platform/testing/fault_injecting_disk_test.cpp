/*
 * Drives a FaultInjectingDisk over a MemoryDisk and checks both sides: what the caller gets back
 * and the state the disk inside is left in. EveryOperation makes a fixed run of operations, and
 * RunEveryOperation reduces its outcomes to error numbers. Tests that try one fault position after
 * another repeat that run on fresh disks, so that no position influences the next. The other tests
 * make short runs of their own for short writes, uncounted questions, closes, opens and listings.
 * Fault positions there count from the first counted call on the wrapper, so an added call shifts
 * the ones after it.
 */
#include "platform/testing/fault_injecting_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

// InjectedCause has no case of its own for this number, so it carries the default cause, EIO, and
// cannot be mistaken for an error with a named cause.
constexpr ErrorNumber kInjected = 29;

// One of each operation on "DATA\LIST.BBS"; the outcome of each step in
// order.
std::vector<Status> EveryOperation(Disk& disk) {
  std::vector<Status> outcomes;
  auto handle = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  outcomes.push_back(handle.status());
  // The steps below need the handle, so a failed open ends the run with a single outcome; the
  // expectations for a fault at operation 1 depend on that length.
  if (!handle.ok()) {
    return outcomes;
  }
  std::byte buffer[4];
  outcomes.push_back(disk.Read(*handle, buffer).status());
  // The file starts as "abcdef". The read of 4 bytes leaves the position at 4, so this makes
  // "abcdxy"; the truncation to 3 leaves "abc" and the append gives "abcz", the content checked
  // after a run without faults.
  outcomes.push_back(disk.Write(*handle, AsBytes("xy")).status());
  outcomes.push_back(disk.Seek(*handle, 1));
  outcomes.push_back(disk.Size(*handle).status());
  outcomes.push_back(disk.Truncate(*handle, 3));
  outcomes.push_back(disk.Append(*handle, AsBytes("z")).status());
  outcomes.push_back(disk.Lock(*handle, LockMode::kExclusive, LockWait::kNoWait).status());
  outcomes.push_back(disk.Sync(*handle));
  outcomes.push_back(disk.SameFile("DATA\\LIST.BBS", "data\\list.bbs").status());
  outcomes.push_back(disk.KindOf("DATA\\LIST.BBS").status());
  outcomes.push_back(disk.KindOfOpen(*handle).status());
  outcomes.push_back(disk.MayReplace("DATA\\LIST.BBS").status());
  outcomes.push_back(disk.OwnedByThisUser("DATA\\LIST.BBS").status());
  outcomes.push_back(disk.CopyAttributes(*handle, *handle));
  // From here on the file has its new name, so the steps that look it up by the old one have to
  // come before this.
  outcomes.push_back(disk.Rename("DATA\\LIST.BBS", "DATA\\NEW.BBS"));
  // A file of its own, so this step succeeds whether or not the rename before it was made to fail.
  outcomes.push_back(disk.Remove("DATA\\OLD.BBS"));
  // Comes after the rename and the removal, so that it covers both changes to the directory; the
  // run without faults expects no unsynced change at its end.
  outcomes.push_back(disk.SyncDirectoryOf("DATA\\LIST.BBS"));
  outcomes.push_back(disk.ListDirectory("DATA").status());
  // Last, so that a fault at an earlier step after the open still lets the run give its handle
  // back.
  outcomes.push_back(disk.Close(*handle));
  return outcomes;
}

// The error numbers of EveryOperation.
std::vector<ErrorNumber> RunEveryOperation(Disk& disk) {
  std::vector<ErrorNumber> errors;
  for (const Status& outcome : EveryOperation(disk)) {
    errors.push_back(outcome.error());
  }
  return errors;
}

// The files RunEveryOperation works on.
void AddFiles(MemoryDisk& memory) {
  // Added in lower case with forward slashes while the run uses upper case and backslashes: the
  // disk in memory finds the same file by either form.
  memory.AddFile("data/list.bbs", "abcdef");
  memory.AddFile("data/old.bbs", "old");
}

// Has to equal the number of outcomes EveryOperation gives when its open succeeds; a step added
// there raises this count and needs an entry in the list of expected names. CheckOpen and
// CheckNameChange are not part of the run.
constexpr std::size_t kOperationCount = 20;

TEST(FaultInjectingDisk, OperationsAreNamedByKindAndPath) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  AddFiles(memory);
  FaultInjectingDisk disk(memory);
  EXPECT_EQ(RunEveryOperation(disk), std::vector<ErrorNumber>(kOperationCount, kNoError));
  EXPECT_FALSE(disk.fault_fired());

  struct Named {
    std::string kind;
    // The default serves the steps on the main file, so the list below spells out a path just
    // where it differs or a second path follows.
    std::string path = "DATA\\LIST.BBS";
    std::string other = {};
  };
  const std::vector<Named> expected = {
      {"open"},
      {"read"},
      {"write"},
      {"seek"},
      {"size"},
      {"truncate"},
      {"append"},
      {"lock"},
      {"sync"},
      {"samefile", "DATA\\LIST.BBS", "data\\list.bbs"},
      {"kindof"},
      {"kindofopen"},
      {"mayreplace"},
      {"owner"},
      {"copyattributes", "DATA\\LIST.BBS", "DATA\\LIST.BBS"},
      {"rename", "DATA\\LIST.BBS", "DATA\\NEW.BBS"},
      {"remove", "DATA\\OLD.BBS"},
      {"syncdirectory"},
      {"list", "DATA"},
      {"close"},
  };
  // An assertion that ends the test, because the loop below indexes both lists by the same number.
  ASSERT_EQ(disk.operations().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i + 1));
    EXPECT_EQ(disk.operations()[i].kind, expected[i].kind);
    EXPECT_EQ(disk.operations()[i].path, expected[i].path);
    EXPECT_EQ(disk.operations()[i].other, expected[i].other);
  }
  EXPECT_EQ(memory.Content("data/new.bbs"), "abcz");
  EXPECT_FALSE(memory.Exists("data/list.bbs"));
  EXPECT_FALSE(memory.Exists("data/old.bbs"));
  // The sync was made before the rename, and its count stays under the name the file had then.
  EXPECT_EQ(memory.sync_count("data/list.bbs"), 1);
  EXPECT_EQ(memory.UnsyncedChanges(), 0u);
}

TEST(FaultInjectingDisk, OnlyTheChosenOperationFails) {
  for (std::uint64_t failing = 1; failing <= kOperationCount; ++failing) {
    SCOPED_TRACE("failing operation " + std::to_string(failing));
    testing_support::TempDir temp;
    MemoryDisk memory;
    AddFiles(memory);
    FaultInjectingDisk disk(memory);
    disk.FailAt(failing, kInjected);
    std::vector<ErrorNumber> errors = RunEveryOperation(disk);

    // A failed open leaves one outcome, any other failure all 20, since the run goes on past it.
    // With failing at 3, the third entry is 29 and the other 19 are kNoError.
    std::vector<ErrorNumber> expected(failing == 1 ? 1 : kOperationCount, kNoError);
    expected[failing - 1] = kInjected;
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(disk.fault_fired());
    EXPECT_EQ(disk.operations().size(), expected.size());
    // Holds for a fault at the open, where no handle was given out, and for one at the close,
    // which releases the handle although it reports failure.
    EXPECT_EQ(memory.open_count(), 0u);
  }
}

// A crash at an operation: it and everything after it fail and reach
// nothing, so the disk inside holds what the machine had done before.
TEST(FaultInjectingDisk, CrashStopsEveryOperationFromItsOwnOn) {
  for (std::uint64_t crash_at = 1; crash_at <= kOperationCount; ++crash_at) {
    SCOPED_TRACE("crash at operation " + std::to_string(crash_at));
    testing_support::TempDir temp;
    MemoryDisk memory;
    AddFiles(memory);
    FaultInjectingDisk reached(memory);  // counts what gets through
    // The cast picks the constructor that wraps a disk. Without it, the argument has the class's
    // own type, and the copy constructor would make a second wrapper around memory that bypasses
    // the count in reached.
    FaultInjectingDisk disk(static_cast<Disk&>(reached));
    disk.FailAt(crash_at, kInjected, FaultInjectingDisk::Fault::kCrash);
    std::vector<ErrorNumber> errors = RunEveryOperation(disk);

    std::vector<ErrorNumber> expected(crash_at == 1 ? 1 : kOperationCount, kInjected);
    // Steps before the crash succeed and the rest fail: with crash_at at 3, two entries become
    // kNoError and 18 stay at 29. For a crash at 1 nothing is filled in.
    std::fill_n(expected.begin(), crash_at - 1, kNoError);
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(disk.fault_fired());
    // The operation at which the machine stops is itself held back, so one fewer than crash_at
    // gets through.
    EXPECT_EQ(reached.operations().size(), crash_at - 1);
    // Not even the close reached the disk: the handle is open there still.
    EXPECT_EQ(memory.open_count(), crash_at == 1 ? 0u : 1u);
  }
}

TEST(FaultInjectingDisk, NoFaultAtZeroOrBeyondTheLastOperation) {
  // Operations are numbered from 1, so 0 matches none, and 21 is one past the end of a run of 20.
  for (std::uint64_t index : {std::uint64_t{0}, std::uint64_t{kOperationCount + 1}}) {
    SCOPED_TRACE(index);
    testing_support::TempDir temp;
    MemoryDisk memory;
    AddFiles(memory);
    FaultInjectingDisk disk(memory);
    disk.FailAt(index, kInjected);
    EXPECT_EQ(RunEveryOperation(disk), std::vector<ErrorNumber>(kOperationCount, kNoError));
    EXPECT_FALSE(disk.fault_fired());
  }
}

TEST(FaultInjectingDisk, ShortWriteStoresHalfAndSaysSo) {
  using Write = Result<std::size_t> (OpenFiles::*)(FileHandle, std::span<const std::byte>);
  // Both calls share one signature, so the same steps run through a pointer to member; the call is
  // virtual and still lands in the wrapper's override.
  for (Write write : {&OpenFiles::Write, &OpenFiles::Append}) {
    testing_support::TempDir temp;
    MemoryDisk memory;
    FaultInjectingDisk faults(memory);
    OpenFiles& disk = faults;
    auto handle = faults.Open("out.txt", OpenMode::kCreateWrite);
    ASSERT_TRUE(handle.ok());
    // The open above was operation 1, so the fault falls on the first write. The error number
    // plays no part in a short write.
    faults.FailAt(2, kNoError, FaultInjectingDisk::Fault::kShortWrite);
    auto written = (disk.*write)(*handle, AsBytes("0123456789"));
    // A short write is reported as a success with a smaller count; the full disk shows in the
    // cause alone.
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 5u);
    EXPECT_TRUE(faults.fault_fired());
    EXPECT_EQ(written.host_errno(), ENOSPC);
    // The next write goes through whole.
    written = (disk.*write)(*handle, AsBytes("abc"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 3u);
    EXPECT_TRUE(disk.Close(*handle).ok());
    // The first call stored 5 of its 10 bytes, "01234", and the second continued right behind them
    // with "abc".
    EXPECT_EQ(memory.Content("out.txt"), "01234abc");
  }
}

// An injected error reads as the host's failure of that number would.
// An interruption is what a wait cut short by a break gives on the host:
// error 5 with EINTR, at the chosen operation only; what comes with it (the
// break itself) is done as the operation is reached.
TEST(FaultInjectingDisk, AnInterruptionIsTheHostsEintr) {
  for (std::size_t index = 1; index <= kOperationCount; ++index) {
    SCOPED_TRACE("operation " + std::to_string(index));
    MemoryDisk memory;
    AddFiles(memory);
    FaultInjectingDisk disk(memory);
    // kDiskWriteError is passed to show that an interruption ignores the chosen number: the
    // outcome below is kAccessDenied.
    disk.FailAt(index, kDiskWriteError, FaultInjectingDisk::Fault::kInterruption);
    int fired = 0;
    disk.WhenFired([&fired] { ++fired; });
    const std::vector<Status> outcomes = EveryOperation(disk);
    // Guards the index below: a run that ended early would have fewer outcomes than the chosen
    // position.
    ASSERT_LE(index, outcomes.size());
    EXPECT_EQ(outcomes[index - 1].error(), kAccessDenied);
    EXPECT_EQ(CauseText(outcomes[index - 1]), "Interrupted system call");
    EXPECT_EQ(fired, 1);
    // Goes by the outcomes there are, since an interrupted open leaves just one. The other steps
    // may not carry EINTR, which shows that the fault does not linger.
    for (std::size_t other = 1; other <= outcomes.size(); ++other) {
      if (other != index) {
        EXPECT_NE(outcomes[other - 1].host_errno(), EINTR) << "at operation " << other;
      }
    }
  }
}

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
      {kInjected, "Input/output error"},
  };
  for (const CauseCase& test : cases) {
    SCOPED_TRACE(test.error);
    // Every kind of operation, failed in turn, and every one from a crash on.
    for (std::size_t index = 1; index <= kOperationCount; ++index) {
      SCOPED_TRACE("operation " + std::to_string(index));
      for (FaultInjectingDisk::Fault fault :
           {FaultInjectingDisk::Fault::kError, FaultInjectingDisk::Fault::kCrash}) {
        SCOPED_TRACE(fault == FaultInjectingDisk::Fault::kCrash ? "crash" : "error");
        MemoryDisk memory;
        AddFiles(memory);
        FaultInjectingDisk disk(memory);
        disk.FailAt(index, test.error, fault);
        const std::vector<Status> outcomes = EveryOperation(disk);
        // A plain error touches the chosen step alone, while a crash at step 5 has to show the
        // same number and cause in steps 5 to 20.
        const std::size_t last = fault == FaultInjectingDisk::Fault::kCrash ? outcomes.size() : index;
        // The second bound matters for a plain error, where last is the index itself: it keeps the
        // access inside the list if a run ends early.
        for (std::size_t failed = index; failed <= last && failed <= outcomes.size(); ++failed) {
          EXPECT_EQ(outcomes[failed - 1].error(), test.error) << "at operation " << failed;
          EXPECT_EQ(CauseText(outcomes[failed - 1]), test.text) << "at operation " << failed;
        }
      }
    }
  }
}

// The questions a run asks only for its notes pass through and are not
// counted, so they move no fault point of a run.
TEST(FaultInjectingDisk, NoteQuestionsPassThroughUncounted) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("data/list.bbs", "");
  memory.HoldLockElsewhere("data/list.bbs", 4711);
  FaultInjectingDisk disk(memory);
  auto list = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  auto input = disk.Open("", OpenMode::kRead);
  ASSERT_TRUE(list.ok() && input.ok());
  // The two opens were operations 1 and 2, so 3 is the next counted one. If the questions below
  // were counted, the first of them would use up the fault and the close would succeed.
  disk.FailAt(3, kInjected);
  EXPECT_EQ(disk.HostPath("DATA\\LIST.BBS"), "DATA/LIST.BBS");
  EXPECT_EQ(disk.LockHolder(*list).value(), std::optional<int>(4711));
  EXPECT_EQ(disk.operations().size(), 2u);
  EXPECT_FALSE(disk.fault_fired());
  EXPECT_EQ(disk.Close(*list).error(), kInjected);

  // A stopped machine still answers them: they change nothing on the disk
  // inside, and the operations after the crash stay as they were.
  auto other = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  // The failed close was operation 3 and the second open 4, so the machine stops at the sync.
  disk.FailAt(5, kInjected, FaultInjectingDisk::Fault::kCrash);
  EXPECT_EQ(disk.Sync(*other).error(), kInjected);
  EXPECT_TRUE(disk.fault_fired());
  EXPECT_EQ(disk.HostPath("DATA\\LIST.BBS"), "DATA/LIST.BBS");
  EXPECT_EQ(disk.LockHolder(*other).value(), std::optional<int>(4711));
  EXPECT_EQ(disk.operations().size(), 5u);
  // The sync was logged by the wrapper as operation 5 but did not reach the disk inside.
  EXPECT_EQ(memory.sync_count("data/list.bbs"), 0);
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
  // This is operation 3, past the fault, so the answer comes from the disk inside, which no longer
  // knows the handle.
  EXPECT_EQ(disk.Close(*handle).error(), kFileNotOpen);

  // A handle that the inner disk gives out again belongs to its new file.
  memory.AddFile("b.txt", "b");
  auto other = disk.Open("b.txt", OpenMode::kRead);
  ASSERT_TRUE(other.ok());
  std::byte buffer[1];
  ASSERT_TRUE(disk.Read(*other, buffer).ok());
  // The path is looked up by handle, so this would read "a.txt" if the failed close had left its
  // entry behind and the number came back.
  EXPECT_EQ(disk.operations().back().path, "b.txt");
}

TEST(FaultInjectingDisk, FailedOpenOpensNothing) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  FaultInjectingDisk disk(memory);
  disk.FailAt(1, kInjected);
  // kCreateWrite would create the file if the call got through, so the missing file below shows
  // that the open was stopped before the disk inside.
  EXPECT_EQ(disk.Open("new.txt", OpenMode::kCreateWrite).error(), kInjected);
  EXPECT_FALSE(memory.Exists("new.txt"));
  EXPECT_EQ(memory.open_count(), 0u);
}

TEST(FaultInjectingDisk, ListingIsCountedAndFailsWhenChosen) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("nodes/NODELIST.Z52", "zip");
  FaultInjectingDisk disk(memory);
  disk.FailAt(2, kInjected);
  auto first = disk.ListDirectory("NODES");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, std::vector<std::string>{"NODELIST.Z52"});
  // The same question as the first, answered differently just because it is the second operation.
  EXPECT_EQ(disk.ListDirectory("NODES").error(), kInjected);
  EXPECT_TRUE(disk.fault_fired());
  // The disk's own failure comes through as it is, with its cause.
  auto missing = disk.ListDirectory("NOWHERE");
  EXPECT_EQ(missing.error(), kPathNotFound);
  EXPECT_EQ(CauseText(missing.status()), "No such file or directory");

  // The listing that failed on the disk inside is counted like the others: operations are logged
  // before their outcome is known.
  ASSERT_EQ(disk.operations().size(), 3u);
  for (const auto& operation : disk.operations()) {
    EXPECT_EQ(operation.kind, "list");
  }
  EXPECT_EQ(disk.operations()[0].path, "NODES");
  EXPECT_EQ(disk.operations()[2].path, "NOWHERE");
}

}  // namespace
}  // namespace platform
