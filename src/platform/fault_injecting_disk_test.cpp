/*
 * Puts a FaultInjectingDisk over a MemoryDisk and checks both what the caller is told and what the
 * inner disk is left holding. A shared script makes eleven calls on one file and returns their
 * errors in order, so entry n - 1 of that list belongs to operation n. The other tests use short
 * sequences of their own for partial writes, failed opens and closes, and listings. Counting
 * starts with the first call on the wrapper, so an index given to FailAt after Open must still
 * count that Open.
 */
#include "platform/fault_injecting_disk.h"

#include <gtest/gtest.h>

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
  // Without a handle the later calls have nothing to work on, so a failed open gives a list of one
  // entry instead of eleven.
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

// Must equal the number of errors RunEveryOperation collects when the open succeeds; an added step
// there needs a new kind in the list below as well.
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
  // From "abcdef" the read leaves the position at 4, the write gives "abcdxy", the truncation
  // "abc" and the append "abcz". Had the append used the position 1 set by the seek, the result
  // would be "azc".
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

    // When operation 4 is chosen, eleven entries are expected with only the fourth set to the
    // injected error: the script carries on after a failure.
    std::vector<ErrorNumber> expected(failing == 1 ? 1 : kOperationCount, kNoError);
    expected[failing - 1] = kInjected;
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(disk.fault_fired());
    EXPECT_EQ(disk.operations().size(), expected.size());
    // Holds for a failed close too, because the inner file is closed even then.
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
    // The open above was operation 1, so 2 is the write. kNoError fits, as a short write is
    // reported as a success with a smaller count.
    disk.FailAt(2, kNoError, FaultInjectingDisk::Fault::kShortWrite);
    auto written = (disk.*write)(*handle, AsBytes("0123456789"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 5u);
    EXPECT_TRUE(disk.fault_fired());
    // The next write goes through whole.
    written = (disk.*write)(*handle, AsBytes("abc"));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, 3u);
    EXPECT_TRUE(disk.Close(*handle).ok());
    // Five of the ten bytes were stored and the next three follow directly behind them, with no
    // gap for the lost half.
    EXPECT_EQ(memory.Content("out.txt"), "01234abc");
  }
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
  // kCreateWrite would have made the file in the inner disk, so its absence shows that the failed
  // open was not passed on.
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
  EXPECT_EQ(disk.ListDirectory("NODES").error(), kInjected);
  EXPECT_TRUE(disk.fault_fired());
  // The disk's own failure comes through as it is.
  EXPECT_EQ(disk.ListDirectory("NOWHERE").error(), kPathNotFound);

  // The chosen failure and the inner disk's own failure are recorded like the listing that worked.
  ASSERT_EQ(disk.operations().size(), 3u);
  for (const auto& operation : disk.operations()) {
    EXPECT_EQ(operation.kind, "list");
  }
  EXPECT_EQ(disk.operations()[0].path, "NODES");
  EXPECT_EQ(disk.operations()[2].path, "NOWHERE");
}

}  // namespace
}  // namespace platform
