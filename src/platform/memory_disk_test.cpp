/*
 * Runs the same opens and directory listings on a `RealDisk` inside a temporary directory and on a
 * `MemoryDisk` filled with the same files, and holds both to one expected result, so a change in
 * either disk's behaviour shows up as a failure labelled with that disk. Files are laid out with
 * "/" paths, while the disks are asked for them with DOS paths, which brings the lookup of
 * backslashes and other letter case under test as well. The last test uses the in-memory disk
 * alone and checks what it records about the names opened and written.
 */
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
  // The path is relative: it is joined to the temporary directory for the real disk and handed
  // unchanged to `AddFile` for the in-memory one.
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

// Reads under the scenario's own DOS path, so the second open has to find the file the first one
// did. A failed open comes back as text such as "<error 2>", which makes the comparison fail with
// the number visible.
std::string ContentThrough(Disk& disk, const std::string& path) {
  auto handle = disk.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    return "<error " + std::to_string(handle.error()) + ">";
  }
  std::string content;
  std::byte buffer[64];
  while (true) {
    // The end of the file is a read of 0 bytes, so "records" takes two reads: 7 bytes, then 0. A
    // read error also ends the loop, and the content gathered so far is what gets compared.
    auto n = disk.Read(*handle, buffer);
    if (!n.ok() || *n == 0) {
      break;
    }
    content.append(reinterpret_cast<const char*>(buffer), *n);
  }
  (void)disk.Close(*handle);
  return content;
}

// The scenarios compare this result with `kNoError` on success, so `error()` of a good handle must
// give that value.
ErrorNumber OpenAndClose(Disk& disk, const std::string& path, OpenMode mode) {
  auto handle = disk.Open(path, mode);
  if (handle.ok()) {
    EXPECT_TRUE(disk.Close(*handle).ok());
  }
  return handle.error();
}

// The in-memory disk stands in for the real one in the tests of whole runs,
// so it must fail where the real one fails, with the same number.
TEST(MemoryDiskLikeRealDisk, SameOutcomeOfOpen) {
  // No directory is listed here: both disks must get "data" from the file's path, or the scenarios
  // expecting `kFileNotFound` inside it would see `kPathNotFound`.
  const Tree list{{{"data/bbslist.bbs", "records"}}, {}};
  const Tree read_only{{{"data/config.bbs", "config", true}}, {}};
  const Tree with_dir{{}, {"data/sub"}};
  const Tree plain_file{{{"plain.txt", "plain"}}, {}};
  // A missing last component gives `kFileNotFound`, a missing or non-directory one before it
  // `kPathNotFound`. Components are not folded away as text, so "nodata\..\data" fails although
  // "data" exists. A read-only file refuses creation with `kAccessDenied` before its taken name
  // counts. The name with NUL needs its length of 18 (16 characters, the NUL and "x"); without it
  // the string would end at 16 and name the existing file.
  const std::vector<Scenario> scenarios = {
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
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // Each scenario gets fresh disks, since a create changes or adds files. The directory is
    // declared before the disk that works in it, so it is destroyed after it.
    testing_support::TempDir temp;
    RealDisk real(temp.path());
    MemoryDisk memory;
    for (const std::string& directory : scenario.tree.directories) {
      fs::create_directories(temp / directory);
      memory.AddDirectory(directory);
    }
    for (const Tree::File& file : scenario.tree.files) {
      testing_support::WriteFile(temp / file.path, file.content);
      if (file.read_only) {
        // Set only after the content is written, because the mode would stop an ordinary user from
        // writing it. With no write bit left, `RealDisk` treats the file as read-only even for
        // root.
        fs::permissions(temp / file.path, fs::perms(0444));
      }
      memory.AddFile(file.path, file.content, file.read_only);
    }
    EXPECT_EQ(OpenAndClose(real, scenario.path, scenario.mode), scenario.expected) << "real disk";
    EXPECT_EQ(OpenAndClose(memory, scenario.path, scenario.mode), scenario.expected) << "memory disk";
    if (scenario.expected == kNoError) {
      EXPECT_EQ(ContentThrough(real, scenario.path), scenario.content_after) << "real disk";
      EXPECT_EQ(ContentThrough(memory, scenario.path), scenario.content_after) << "memory disk";
    }
    for (const Tree::File& file : scenario.tree.files) {
      // A refused open must leave the files as they were, and a read-only file must survive a
      // successful one too. Writable files after a success are skipped: "text create truncates"
      // has just emptied its file.
      if (file.read_only || scenario.expected != kNoError) {
        EXPECT_EQ(memory.Content(file.path), file.content);
        EXPECT_EQ(testing_support::ReadFile(temp / file.path), file.content);
      }
    }
  }
}

// The same tree on both disks, made the way each is given files.
void PutTree(const Tree& tree, const fs::path& real_root, MemoryDisk& memory) {
  for (const std::string& directory : tree.directories) {
    fs::create_directories(real_root / directory);
    memory.AddDirectory(directory);
  }
  for (const Tree::File& file : tree.files) {
    testing_support::WriteFile(real_root / file.path, file.content);
    memory.AddFile(file.path, file.content, file.read_only);
  }
}

// What a listing gave: the names, or "<error N>".
std::vector<std::string> Listing(Disk& disk, std::string_view directory) {
  auto names = disk.ListDirectory(directory);
  // An error becomes a list of one name, so each case needs just one expected value whether it
  // succeeds or fails.
  if (!names.ok()) {
    return {"<error " + std::to_string(names.error()) + ">"};
  }
  return *names;
}

TEST(MemoryDiskLikeRealDisk, SameListingOfADirectory) {
  const Tree tree{{{"NODES/NODELIST.Z52", "zip"},
                   {"NODES/nodelist.351", "list"},
                   {"NODES/Sub/inner.txt", "inner"},
                   {"readme.txt", "readme"}},
                  {"Empty"}};
  using Names = std::vector<std::string>;
  // Names come in byte order, capitals before small letters: "N", "S", then "n". Sorting without
  // regard to case would put "nodelist.351" first.
  const Names nodes = {"NODELIST.Z52", "Sub", "nodelist.351"};
  const Names path_not_found = {"<error 3>"};
  const struct {
    std::string name;
    std::string directory;
    Names expected;
  } cases[] = {
      {"the current directory", "", {"Empty", "NODES", "readme.txt"}},
      {"a directory as spelled", "NODES", nodes},
      {"in another letter case", "nodes", nodes},
      {"with a backslash at its end", "Nodes\\", nodes},
      {"through the current directory", ".\\nodes", nodes},
      {"a directory inside it, in another letter case", "nodes\\SUB", {"inner.txt"}},
      {"an empty directory", "EMPTY", {}},
      {"a missing directory", "missing", path_not_found},
      {"inside a missing directory", "missing\\deeper", path_not_found},
      {"a file in place of the directory", "README.TXT", path_not_found},
      {"inside a file", "readme.txt\\x", path_not_found},
      {"a name with NUL", std::string("NODES\0x", 7), path_not_found},
  };
  // One tree serves all the cases because listing changes nothing on either disk.
  testing_support::TempDir temp;
  RealDisk real(temp.path());
  MemoryDisk memory;
  PutTree(tree, temp.path(), memory);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Listing(real, test.directory), test.expected) << "real disk";
    EXPECT_EQ(Listing(memory, test.directory), test.expected) << "memory disk";
  }
}

// A file the program creates is listed as it spelled it; creating a file
// in another letter case than one that is there reuses the name there.
TEST(MemoryDiskLikeRealDisk, CreatedFilesAreListedAsTheHostNamesThem) {
  testing_support::TempDir temp;
  RealDisk real(temp.path());
  MemoryDisk memory;
  PutTree({{{"Data/VARN.ANS", "old"}}, {}}, temp.path(), memory);
  for (Disk* disk : std::vector<Disk*>{&real, &memory}) {
    // "DATA" must lead into the existing "Data". "New.Asc" matches nothing there and keeps its
    // spelling, while "varn.ans" must open "VARN.ANS" rather than add a second entry.
    for (const char* path : {"DATA\\New.Asc", "data\\varn.ans"}) {
      auto handle = disk->Open(path, OpenMode::kCreateWrite);
      ASSERT_TRUE(handle.ok()) << path;
      EXPECT_TRUE(disk->Close(*handle).ok());
    }
  }
  const std::vector<std::string> expected = {"New.Asc", "VARN.ANS"};
  EXPECT_EQ(Listing(real, "data"), expected) << "real disk";
  EXPECT_EQ(Listing(memory, "data"), expected) << "memory disk";
  // Opening through "DATA" and "data" must not have added further directories beside "Data".
  EXPECT_EQ(Listing(memory, ""), std::vector<std::string>{"Data"});
}

TEST(MemoryDiskRecords, FilesReadAndWrittenAsGivenToOpen) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("DATA/BBSLIST.BBS", "records");
  disk.AddFile("darudazo.cfg", "NET 512\r\n");

  // Nothing is read from this handle, yet the name is expected among the files read: the open
  // alone counts.
  auto config = disk.Open("darudazo.cfg", OpenMode::kRead);
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(disk.Close(*config).ok());

  // Opened for reading and writing, then written: read and written.
  auto list = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(list.ok());
  // Offset 7 is the end of "records". The first write lands there and moves the position to 9,
  // where the second follows, giving "records+1+2". Two writes through one handle still leave a
  // single entry among the files written.
  ASSERT_TRUE(disk.Seek(*list, 7).ok());
  ASSERT_TRUE(disk.Write(*list, AsBytes("+1")).ok());
  ASSERT_TRUE(disk.Write(*list, AsBytes("+2")).ok());
  ASSERT_TRUE(disk.Close(*list).ok());

  // Created and written: written once.
  auto display = disk.Open("Varn.Ans", OpenMode::kCreateWrite);
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(disk.Write(*display, AsBytes("\x1b[0m")).ok());
  ASSERT_TRUE(disk.Close(*display).ok());

  // Only opened for reading and writing: read, not written.
  auto config_again = disk.Open("DARUDAZO.CFG", OpenMode::kReadWrite);
  ASSERT_TRUE(config_again.ok());
  ASSERT_TRUE(disk.Close(*config_again).ok());

  // The standard input and output are no files.
  auto output = disk.Open("", OpenMode::kCreateWrite);
  ASSERT_TRUE(output.ok());
  ASSERT_TRUE(disk.Write(*output, AsBytes("shown")).ok());
  ASSERT_TRUE(disk.Close(*output).ok());

  // Entries stand in the order of the opens and keep the spelling given, so the configuration file
  // appears twice, once for each letter case. "Varn.Ans" is absent because it was opened only to
  // be written.
  EXPECT_EQ(disk.files_read(),
            (std::vector<std::string>{"darudazo.cfg", "data\\bbslist.bbs", "DARUDAZO.CFG"}));
  EXPECT_EQ(disk.files_written(), (std::vector<std::string>{"data\\bbslist.bbs", "Varn.Ans"}));
  EXPECT_EQ(disk.Content("DATA/BBSLIST.BBS"), "records+1+2");
  // `Content` is asked in another letter case than the file was created with and must still find
  // it.
  EXPECT_EQ(disk.Content("varn.ans"), "\x1b[0m");
  EXPECT_EQ(disk.standard_output(), "shown");
  // Each handle above was closed, the one for the standard output included, so a count above zero
  // would mean that `Close` failed to release one.
  EXPECT_EQ(disk.open_count(), 0u);
}

}  // namespace
}  // namespace platform
