/*
 * Runs forwarding disks over a memory disk and checks what reaches it. The first test puts a
 * recording disk in between and sends one file through a chain of calls, where later answers
 * depend on earlier ones, then compares the recorded order, the final bytes and one forced error.
 * The second derives a wrapper with its own Read and checks that the other calls it makes still
 * arrive inside.
 */
#include "platform/disk/forwarding_disk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

// Every call reaches the disk inside as the call of the same name, with the
// same file, and its answer comes back as it is: the disk inside records
// each call it gets, and fails the ones chosen.
TEST(ForwardingDisk, HandsEveryCallOnAsItIs) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("data/list.bbs", "abcdef");
  memory.AddFile("data/old.bbs", "old");
  // With the lock held elsewhere, the kNoWait attempt below answers false and LockHolder has the
  // id 4711 to report.
  memory.HoldLockElsewhere("data/list.bbs", 4711);
  FaultInjectingDisk recorded(memory);
  // The cast selects the constructor taking a Disk&; passed as a ForwardingDisk, the argument
  // would match the deleted copy constructor and not compile.
  ForwardingDisk disk(static_cast<Disk&>(recorded));

  auto handle = disk.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  std::byte buffer[4];
  EXPECT_EQ(disk.Read(*handle, buffer).value(), 4u);
  // The read left the position at 4, so "xy" replaces "ef" and the size stays 6.
  EXPECT_EQ(disk.Write(*handle, AsBytes("xy")).value(), 2u);
  EXPECT_TRUE(disk.Seek(*handle, 1).ok());
  EXPECT_EQ(disk.Size(*handle).value(), 6u);
  EXPECT_TRUE(disk.Truncate(*handle, 3).ok());
  // Truncating left "abc"; the append goes to its end whatever the position, giving the "abcz"
  // checked at the end.
  EXPECT_EQ(disk.Append(*handle, AsBytes("z")).value(), 1u);
  EXPECT_EQ(disk.Lock(*handle, LockMode::kExclusive, LockWait::kNoWait).value(), false);
  EXPECT_EQ(disk.LockHolder(*handle).value(), std::optional<int>(4711));
  EXPECT_TRUE(disk.Sync(*handle).ok());
  EXPECT_EQ(disk.SameFile("DATA\\LIST.BBS", "data\\list.bbs").value(), true);
  EXPECT_EQ(disk.KindOf("DATA\\LIST.BBS").value().type, FileType::kRegular);
  EXPECT_EQ(disk.KindOfOpen(*handle).value().type, FileType::kRegular);
  EXPECT_EQ(disk.MayReplace("DATA\\LIST.BBS").value(), true);
  EXPECT_EQ(disk.OwnedByThisUser("DATA\\LIST.BBS").value(), true);
  EXPECT_TRUE(disk.CopyAttributes(*handle, *handle).ok());
  // The handle stays open across the rename and is still closed through its old value.
  EXPECT_TRUE(disk.Rename("DATA\\LIST.BBS", "DATA\\NEW.BBS").ok());
  EXPECT_TRUE(disk.Remove("DATA\\OLD.BBS").ok());
  EXPECT_TRUE(disk.SyncDirectoryOf("DATA\\NEW.BBS").ok());
  EXPECT_EQ(disk.ListDirectory("DATA").value(), std::vector<std::string>{"NEW.BBS"});
  EXPECT_EQ(disk.HostPath("DATA\\NEW.BBS"), "DATA/NEW.BBS");
  EXPECT_TRUE(disk.Close(*handle).ok());

  // LockHolder and HostPath leave no entry here, so only their answers above show that they were
  // forwarded.
  const std::vector<std::string> expected = {
      "open",           "read",   "write",    "seek",          "size",       "truncate",   "append",
      "lock",           "sync",   "samefile", "kindof",        "kindofopen", "mayreplace", "owner",
      "copyattributes", "rename", "remove",   "syncdirectory", "list",       "close"};
  std::vector<std::string> kinds;
  for (const auto& operation : recorded.operations()) {
    kinds.push_back(operation.kind);
  }
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(memory.Content("data/new.bbs"), "abcz");
  EXPECT_EQ(memory.open_count(), 0u);

  // A failure comes back as the disk inside gave it.
  recorded.FailAt(recorded.operations().size() + 1, kAccessDenied);
  // Operations count from one: twenty are recorded, so number 21, this call, fails.
  EXPECT_EQ(disk.KindOf("DATA\\NEW.BBS").error(), kAccessDenied);
}

// A wrapper overrides what it changes and gets the rest from the base.
TEST(ForwardingDisk, AWrapperChangesOnlyWhatItOverrides) {
  class ReadOnlyOneByte : public ForwardingDisk {
   public:
    using ForwardingDisk::ForwardingDisk;
    Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override {
      // The minimum keeps an empty buffer valid, since first() must not ask for more than the span
      // holds.
      return inner().Read(file, buffer.first(std::min<std::size_t>(buffer.size(), 1)));
    }
  };
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("a.txt", "abc");
  ReadOnlyOneByte disk(memory);
  auto handle = disk.Open("a.txt", OpenMode::kRead);
  ASSERT_TRUE(handle.ok());
  std::byte buffer[3];
  EXPECT_EQ(disk.Read(*handle, buffer).value(), 1u);
  EXPECT_EQ(disk.Size(*handle).value(), 3u);
  EXPECT_TRUE(disk.Close(*handle).ok());
  EXPECT_EQ(memory.open_count(), 0u);
}

}  // namespace
}  // namespace platform
