#include "platform/memory_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A few files and directories, put on both disks alike.
struct Tree {
  struct File {
    std::string path;  // with "/"
    std::string content;
    bool read_only = false;
  };
  std::vector<File> files;
  std::vector<std::string> directories;
};

struct Scenario {
  std::string name;
  Tree tree;
  std::string path;  // as the program gives it
  OpenMode mode;
  ErrorNumber expected;
  // After a successful open, closed at once: the content read back through
  // the disk.
  std::string content_after = {};
};

std::string ContentThrough(Disk& disk, const std::string& path) {
  auto handle = disk.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    return "<error " + std::to_string(handle.error()) + ">";
  }
  std::string content;
  std::byte buffer[64];
  while (true) {
    auto n = disk.Read(*handle, buffer);
    if (!n.ok() || *n == 0) {
      break;
    }
    content.append(reinterpret_cast<const char*>(buffer), *n);
  }
  (void)disk.Close(*handle);
  return content;
}

ErrorNumber OpenAndClose(Disk& disk, const std::string& path, OpenMode mode) {
  auto handle = disk.Open(path, mode);
  if (handle.ok()) {
    EXPECT_TRUE(disk.Close(*handle).ok());
  }
  return handle.error();
}

std::vector<Scenario> OpenScenarios() {
  const Tree list{{{"data/bbslist.bbs", "records"}}, {}};
  const Tree read_only{{{"data/config.bbs", "config", true}}, {}};
  const Tree with_dir{{}, {"data/sub"}};
  const Tree plain_file{{{"plain.txt", "plain"}}, {}};
  return {
      {"existing file", list, "data\\bbslist.bbs", OpenMode::kReadWrite, kNoError, "records"},
      {"other letter case", list, "DATA\\BBSLIST.BBS", OpenMode::kRead, kNoError, "records"},
      {"missing file", list, "data\\config.bbs", OpenMode::kRead, kFileNotFound},
      {"missing file, read-write", list, "data\\config.bbs", OpenMode::kReadWrite, kFileNotFound},
      {"missing directory", list, "nodata\\bbslist.bbs", OpenMode::kReadWrite, kPathNotFound},
      {"create in a missing directory", list, "nodata\\bbslist.bbs", OpenMode::kCreateNewReadWrite,
       kPathNotFound},
      {"file as a directory", plain_file, "plain.txt\\x", OpenMode::kRead, kPathNotFound},
      {"create under a file", plain_file, "plain.txt\\x", OpenMode::kCreateWrite, kPathNotFound},
      {"read-only for read-write", read_only, "data\\config.bbs", OpenMode::kReadWrite, kAccessDenied},
      {"read-only for create", read_only, "data\\config.bbs", OpenMode::kCreateNewReadWrite, kAccessDenied},
      {"read-only for text create", read_only, "DATA\\CONFIG.BBS", OpenMode::kCreateWrite, kAccessDenied},
      {"read-only for reading", read_only, "data\\config.bbs", OpenMode::kRead, kNoError, "config"},
      {"directory for reading", with_dir, "data\\sub", OpenMode::kRead, kAccessDenied},
      {"directory for read-write", with_dir, "data\\sub", OpenMode::kReadWrite, kAccessDenied},
      {"directory for create", with_dir, "data", OpenMode::kCreateWrite, kAccessDenied},
      {"create new, name taken", list, "data\\bbslist.bbs", OpenMode::kCreateNewReadWrite, kFileExists},
      {"create new, name taken in another case", list, "DATA\\BbsList.bbs", OpenMode::kCreateNewReadWrite,
       kFileExists},
      {"create new", list, "data\\new.bbs", OpenMode::kCreateNewReadWrite, kNoError, ""},
      {"text create truncates", list, "Data\\BbsList.Bbs", OpenMode::kCreateWrite, kNoError, ""},
      {"create a new file", list, "data\\varn.ans", OpenMode::kCreateWrite, kNoError, ""},
      {"name with NUL", list, std::string("data\\bbslist.bbs\0x", 18), OpenMode::kReadWrite, kFileNotFound},
      {"current directory component", list, ".\\data\\bbslist.bbs", OpenMode::kRead, kNoError, "records"},
      {"parent directory component", list, "data\\..\\data\\bbslist.bbs", OpenMode::kRead, kNoError,
       "records"},
      {"current directory inside a directory", list, "data\\.\\bbslist.bbs", OpenMode::kRead, kNoError,
       "records"},
      {"missing file in the current directory", list, ".\\config.bbs", OpenMode::kRead, kFileNotFound},
      {"parent of a missing directory", list, "nodata\\..\\data\\bbslist.bbs", OpenMode::kRead,
       kPathNotFound},
      {"parent of a file", plain_file, "plain.txt\\..\\plain.txt", OpenMode::kRead, kPathNotFound},
  };
}

// Puts the scenario's tree on both disks.
void PutTree(const Tree& tree, const testing_support::TempDir& temp, MemoryDisk& memory) {
  for (const std::string& directory : tree.directories) {
    fs::create_directories(temp / directory);
    memory.AddDirectory(directory);
  }
  for (const Tree::File& file : tree.files) {
    testing_support::WriteFile(temp / file.path, file.content);
    if (file.read_only) {
      fs::permissions(temp / file.path, fs::perms(0444));
    }
    memory.AddFile(file.path, file.content, file.read_only);
  }
}

// The in-memory disk stands in for the real one in the tests of whole runs,
// so it must fail where the real one fails, with the same number.
TEST(MemoryDiskLikeRealDisk, SameOutcomeOfOpen) {
  for (const Scenario& scenario : OpenScenarios()) {
    SCOPED_TRACE(scenario.name);
    testing_support::TempDir temp;
    RealDisk real(temp.path());
    MemoryDisk memory;
    PutTree(scenario.tree, temp, memory);
    EXPECT_EQ(OpenAndClose(real, scenario.path, scenario.mode), scenario.expected) << "real disk";
    EXPECT_EQ(OpenAndClose(memory, scenario.path, scenario.mode), scenario.expected) << "memory disk";
    if (scenario.expected == kNoError) {
      EXPECT_EQ(ContentThrough(real, scenario.path), scenario.content_after) << "real disk";
      EXPECT_EQ(ContentThrough(memory, scenario.path), scenario.content_after) << "memory disk";
    }
    for (const Tree::File& file : scenario.tree.files) {
      if (file.read_only || scenario.expected != kNoError) {
        EXPECT_EQ(memory.Content(file.path), file.content);
        EXPECT_EQ(testing_support::ReadFile(temp / file.path), file.content);
      }
    }
  }
}

// ... and with the cause that the real disk gives, so that the reports of
// runs on it read as they do on the host.
TEST(MemoryDiskLikeRealDisk, SameCauseOfAFailedOpen) {
  for (const Scenario& scenario : OpenScenarios()) {
    if (scenario.expected == kNoError) {
      continue;
    }
    SCOPED_TRACE(scenario.name);
    testing_support::TempDir temp;
    RealDisk real(temp.path());
    MemoryDisk memory;
    PutTree(scenario.tree, temp, memory);
    auto real_open = real.Open(scenario.path, scenario.mode);
    auto memory_open = memory.Open(scenario.path, scenario.mode);
    EXPECT_EQ(CauseText(memory_open.status()), CauseText(real_open.status()));
    EXPECT_NE(memory_open.cause(), Cause::kNone);
  }
}

TEST(MemoryDisk, FailuresOnOpenFilesCarryCauses) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("nodelist.099", "text");
  auto reading = disk.Open("nodelist.099", OpenMode::kRead);
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(CauseText(disk.Write(*reading, AsBytes("x")).status()), "Permission denied");
  EXPECT_EQ(CauseText(disk.Truncate(*reading, 0)), "Permission denied");
  ASSERT_TRUE(disk.Close(*reading).ok());
  std::byte buffer[4];
  EXPECT_EQ(CauseText(disk.Read(*reading, buffer).status()), "not open");
  EXPECT_EQ(CauseText(disk.Close(*reading)), "not open");
}

TEST(MemoryDisk, HostPathTerminalAndLockHolder) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  EXPECT_EQ(disk.HostPath("Data\\BBSLIST.BBS"), "Data/BBSLIST.BBS");
  EXPECT_EQ(disk.HostPath(""), "");

  disk.AddFile("data/bbslist.bbs", "");
  auto list = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  auto input = disk.Open("", OpenMode::kRead);
  ASSERT_TRUE(list.ok() && input.ok());
  EXPECT_FALSE(disk.IsTerminal(*list).value());
  EXPECT_FALSE(disk.IsTerminal(*input).value());
  disk.MakeStandardInputATerminal();
  EXPECT_TRUE(disk.IsTerminal(*input).value());
  EXPECT_FALSE(disk.IsTerminal(*list).value());

  EXPECT_EQ(disk.LockHolder(*list).value(), std::nullopt);
  disk.HoldLockElsewhere("DATA\\BBSLIST.BBS", 4711);
  EXPECT_EQ(disk.Lock(*list, LockWait::kNoWait).value(), false);
  EXPECT_EQ(disk.LockHolder(*list).value(), std::optional<int>(4711));
  // The holder lets go as soon as the lock is waited for.
  EXPECT_EQ(disk.Lock(*list, LockWait::kWait).value(), true);
  EXPECT_EQ(disk.LockHolder(*list).value(), std::nullopt);
  EXPECT_TRUE(disk.Close(*list).ok());
  EXPECT_EQ(disk.LockHolder(*list).error(), kFileNotOpen);
  EXPECT_TRUE(disk.Close(*input).ok());
}

TEST(MemoryDiskRecords, FilesReadAndWrittenAsGivenToOpen) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("DATA/BBSLIST.BBS", "records");
  disk.AddFile("darudazo.cfg", "NET 512\r\n");

  auto config_file = disk.Open("darudazo.cfg", OpenMode::kRead);
  ASSERT_TRUE(config_file.ok());
  ASSERT_TRUE(disk.Close(*config_file).ok());

  // Opened for reading and writing, then written: read and written.
  auto list = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(list.ok());
  ASSERT_TRUE(disk.Seek(*list, 7).ok());
  ASSERT_TRUE(disk.Write(*list, AsBytes("+1")).ok());
  ASSERT_TRUE(disk.Write(*list, AsBytes("+2")).ok());
  ASSERT_TRUE(disk.Close(*list).ok());

  // Created and written: written once.
  auto display_list = disk.Open("Varn.Ans", OpenMode::kCreateWrite);
  ASSERT_TRUE(display_list.ok());
  ASSERT_TRUE(disk.Write(*display_list, AsBytes("\x1b[0m")).ok());
  ASSERT_TRUE(disk.Close(*display_list).ok());

  // Only opened for reading and writing: read, not written.
  auto config_again = disk.Open("DARUDAZO.CFG", OpenMode::kReadWrite);
  ASSERT_TRUE(config_again.ok());
  ASSERT_TRUE(disk.Close(*config_again).ok());

  // The standard input and output are no files.
  auto output = disk.Open("", OpenMode::kCreateWrite);
  ASSERT_TRUE(output.ok());
  ASSERT_TRUE(disk.Write(*output, AsBytes("shown")).ok());
  ASSERT_TRUE(disk.Close(*output).ok());

  EXPECT_EQ(disk.files_read(),
            (std::vector<std::string>{"darudazo.cfg", "data\\bbslist.bbs", "DARUDAZO.CFG"}));
  EXPECT_EQ(disk.files_written(), (std::vector<std::string>{"data\\bbslist.bbs", "Varn.Ans"}));
  EXPECT_EQ(disk.Content("DATA/BBSLIST.BBS"), "records+1+2");
  EXPECT_EQ(disk.Content("varn.ans"), "\x1b[0m");
  EXPECT_EQ(disk.standard_output(), "shown");
  EXPECT_EQ(disk.open_count(), 0u);
}

}  // namespace
}  // namespace platform
