#include "platform/testing/disk_tree.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/memory_disk.h"

namespace platform {
namespace {

// Files in folders at any depth, by their DOS paths; an empty folder adds
// nothing, and one changed byte is a different tree.
TEST(DiskTree, EveryFileBelowByItsPathWithItsBytes) {
  MemoryDisk disk;
  disk.AddDirectory("data");
  disk.AddDirectory("data\\old");
  disk.AddDirectory("empty");
  disk.AddFile("darudazo.cfg", "MYNET 512\r\n");
  disk.AddFile("data\\bbslist.bbs", std::string(345, '\0'));
  disk.AddFile("data\\old\\varn.asc", "last week\x1A");
  const std::map<std::string, std::string> expected = {
      {"darudazo.cfg", "MYNET 512\r\n"},
      {"data\\bbslist.bbs", std::string(345, '\0')},
      {"data\\old\\varn.asc", "last week\x1A"},
  };
  EXPECT_EQ(DiskTree(disk), expected);
  EXPECT_EQ(DiskTree(disk, "data\\old"),
            (std::map<std::string, std::string>{{"data\\old\\varn.asc", "last week\x1A"}}));

  disk.AddFile("data\\old\\varn.asc", "last weeK\x1A");
  EXPECT_NE(DiskTree(disk), expected);
}

// A folder that cannot be listed stands in the tree as such, so that two
// disks that both fail there still compare, and one that fails differs.
TEST(DiskTree, AFolderThatCannotBeListedIsMarked) {
  MemoryDisk disk;
  EXPECT_EQ(DiskTree(disk, "nowhere"), (std::map<std::string, std::string>{{"nowhere", "<unlisted>"}}));
}

}  // namespace
}  // namespace platform
