#include "platform/disk/file_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/disk/forwarding_disk.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

// Bytes that differ from place to place, so that a piece read twice or
// left out shows.
std::string Numbered(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + i % 23);
  }
  return bytes;
}

// Hands out at most a few bytes per read, as pipes do.
class TricklingDisk : public ForwardingDisk {
 public:
  using ForwardingDisk::ForwardingDisk;
  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override {
    return inner().Read(file, buffer.first(std::min<std::size_t>(buffer.size(), 7)));
  }
};

TEST(ReadToEnd, ReadsFromThePositionToTheEndOrTheLimit) {
  struct Case {
    std::string name;
    std::size_t size;      // of the file
    std::uint64_t from;    // the position before
    std::size_t limit;     // 0: none
    std::size_t expected;  // bytes read, from the position on
    std::size_t reads;     // the reads it takes
  };
  constexpr std::size_t kBlock = 64 * 1024;
  const std::vector<Case> cases = {
      {"empty file", 0, 0, 0, 0, 1},
      {"a small file", 100, 0, 0, 100, 2},
      {"across blocks", 2 * kBlock + 5, 0, 0, 2 * kBlock + 5, 4},
      {"from the position on", 1000, 600, 0, 400, 2},
      {"shorter than the limit", 373, 0, 374, 373, 2},
      {"as long as the limit: no read past it", 374, 0, 374, 374, 1},
      {"longer than the limit", 1000, 0, 374, 374, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::TempDir temp;
    MemoryDisk memory;
    const std::string content = Numbered(test.size);
    memory.AddFile("list.bbs", content);
    FaultInjectingDisk disk(memory);
    auto handle = disk.Open("list.bbs", OpenMode::kRead);
    ASSERT_TRUE(handle.ok());
    ASSERT_TRUE(disk.Seek(*handle, test.from).ok());
    const std::size_t before = disk.operations().size();
    auto read = test.limit == 0 ? ReadToEnd(disk, *handle) : ReadToEnd(disk, *handle, test.limit);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, content.substr(test.from, test.expected));
    EXPECT_EQ(disk.operations().size() - before, test.reads);
    // What lies beyond the limit is still there to read.
    std::byte rest[1];
    EXPECT_EQ(disk.Read(*handle, rest).value(), test.from + test.expected < test.size ? 1u : 0u);
    EXPECT_TRUE(disk.Close(*handle).ok());
  }
}

// A disk that gives few bytes per read is read on until it gives none.
TEST(ReadToEnd, ReadsOnPastShortReads) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("list.bbs", Numbered(100));
  TricklingDisk disk(memory);
  auto handle = disk.Open("list.bbs", OpenMode::kRead);
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(ReadToEnd(disk, *handle).value(), Numbered(100));
  ASSERT_TRUE(disk.Seek(*handle, 0).ok());
  EXPECT_EQ(ReadToEnd(disk, *handle, 30).value(), Numbered(30));
  EXPECT_TRUE(disk.Close(*handle).ok());
}

// A read that fails is the error, also after reads that went well; the file
// stays open.
TEST(ReadToEnd, AFailedReadIsItsError) {
  testing_support::TempDir temp;
  MemoryDisk memory;
  memory.AddFile("list.bbs", Numbered(70 * 1024));
  FaultInjectingDisk disk(memory);
  auto handle = disk.Open("list.bbs", OpenMode::kRead);
  ASSERT_TRUE(handle.ok());
  disk.FailAt(3, kAccessDenied);  // the second read
  auto read = ReadToEnd(disk, *handle);
  EXPECT_EQ(read.error(), kAccessDenied);
  EXPECT_EQ(memory.open_count(), 1u);
  EXPECT_TRUE(disk.Close(*handle).ok());
  EXPECT_EQ(ReadToEnd(disk, *handle).error(), kFileNotOpen);
}

}  // namespace
}  // namespace platform
