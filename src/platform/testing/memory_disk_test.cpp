/*
 * Tests the in-memory disk in two ways. Comparing tests build one tree in a temporary directory
 * and in memory, do the same operation on both and compare error numbers, causes, contents and
 * listings. The others drive the memory disk alone: locks, handles, ownership, kinds of files, and
 * what a crash leaves. For those crash tests, content put there by AddFile counts as synced, later
 * changes wait in order across the whole disk until a sync, and Crash builds a separate image from
 * a plan of what is kept. Helpers turn failures into text, so one comparison covers success and
 * failure.
 */
#include "platform/testing/memory_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/real_disk.h"
#include "platform/testing/disk_test_support.h"
#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A few files and directories, put on both disks alike.
struct Tree {
  // The parent directories of a file need no entry in the tree's directories: the scenarios put
  // "data/bbslist.bbs" there without naming "data".
  struct File {
    std::string path;  // with "/"
    std::string content;
    // Becomes mode 0444 on the real disk and the third argument of AddFile on the memory disk.
    bool read_only = false;
  };
  std::vector<File> files;
  // For directories that hold no file of the tree. The parents of "data/sub" come into being with
  // it, so "data" can be opened as a directory too.
  std::vector<std::string> directories;
};

// One call of Open on a fresh tree. The expected number is checked against both disks, so a
// scenario states what the real disk does and holds the memory disk to it.
struct Scenario {
  std::string name;
  Tree tree;
  // Backslashes and any letter case: the disk under test has to find the host's name from it.
  std::string path;  // as the program gives it
  OpenMode mode;
  ErrorNumber expected;
  // After a successful open, closed at once: the content read back through
  // the disk.
  std::string content_after = {};
};

// Reads a whole file through the disk's own interface. A failed open comes back as text such as
// "<error 2>", so that callers can put a missing file and a file's content into the same expected
// string.
std::string ContentThrough(Disk& disk, const std::string& path) {
  auto handle = disk.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    return "<error " + std::to_string(handle.error()) + ">";
  }
  std::string content;
  // Deliberately independent of the file's size: longer files take several rounds of the loop, and
  // a read of zero bytes ends it.
  std::byte buffer[64];
  while (true) {
    auto n = disk.Read(*handle, buffer);
    if (!n.ok() || *n == 0) {
      break;
    }
    // The count matters: the last round usually fills less than the buffer, and the bytes may
    // include NULs, which a plain C string would stop at.
    content.append(reinterpret_cast<const char*>(buffer), *n);
  }
  (void)disk.Close(*handle);
  return content;
}

// Gives the number of the open alone. A failing close is recorded as a test failure of its own and
// does not alter the value returned, which is kNoError after a successful open.
ErrorNumber OpenAndClose(Disk& disk, const std::string& path, OpenMode mode) {
  auto handle = disk.Open(path, mode);
  if (handle.ok()) {
    EXPECT_TRUE(disk.Close(*handle).ok());
  }
  return handle.error();
}

// The table is shared by SameOutcomeOfOpen, which runs all of it, and SameCauseOfAFailedOpen,
// which skips the successes. Each scenario gets its own disks, so rows may be added or reordered
// freely.
std::vector<Scenario> OpenScenarios() {
  // The first inner list holds the files, the second the directories.
  const Tree list{{{"data/bbslist.bbs", "records"}}, {}};
  const Tree read_only{{{"data/config.bbs", "config", true}}, {}};
  // Opening "data\sub" or "data" must be refused with kAccessDenied, which sets a directory apart
  // from a missing file.
  const Tree with_dir{{}, {"data/sub"}};
  const Tree plain_file{{{"plain.txt", "plain"}}, {}};
  // A missing last component gives kFileNotFound, a missing or non-directory one before it
  // kPathNotFound. Read-only wins over name taken: kCreateNewWrite on a read-only file gives
  // kAccessDenied, not kFileExists. Components are walked, not cancelled as text:
  // "nodata\..\data\bbslist.bbs" fails although striking out "nodata\.." would leave a file that
  // exists. The NUL name passes its length, 16 characters, the NUL and "x" making 18, because the
  // literal alone would end at the NUL. It must not open the file named by the part before it.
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
      {"create new text file", list, "data\\varn.tmp", OpenMode::kCreateNewWrite, kNoError, ""},
      {"create new text file, name taken in another case", list, "Data\\BBSLIST.bbs",
       OpenMode::kCreateNewWrite, kFileExists},
      {"create new text file, read-only", read_only, "data\\config.bbs", OpenMode::kCreateNewWrite,
       kAccessDenied},
      {"create new text file, directory", with_dir, "data\\sub", OpenMode::kCreateNewWrite, kAccessDenied},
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
  // Directories come first, so that a file of the tree may be put into one of them.
  for (const std::string& directory : tree.directories) {
    fs::create_directories(temp / directory);
    memory.AddDirectory(directory);
  }
  for (const Tree::File& file : tree.files) {
    testing_support::WriteFile(temp / file.path, file.content);
    if (file.read_only) {
      // Has to follow the writing of the content: with mode 0444 already set, an ordinary user
      // could not write the file any more.
      fs::permissions(temp / file.path, fs::perms(0444));
    }
    memory.AddFile(file.path, file.content, file.read_only);
  }
}

// The in-memory disk stands in for the real one in the tests of whole runs,
// so it must fail where the real one fails, with the same number.
TEST(MemoryDiskLikeRealDisk, SameOutcomeOfOpen) {
  // Fresh disks for each scenario, because a successful create empties or adds a file and would
  // change what the next scenario finds.
  for (const Scenario& scenario : OpenScenarios()) {
    SCOPED_TRACE(scenario.name);
    testing_support::TempDir temp;
    // The directory is declared before the disk that works in it, so it is destroyed after it.
    RealDisk real(temp.path());
    MemoryDisk memory;
    PutTree(scenario.tree, temp, memory);
    EXPECT_EQ(OpenAndClose(real, scenario.path, scenario.mode), scenario.expected) << "real disk";
    EXPECT_EQ(OpenAndClose(memory, scenario.path, scenario.mode), scenario.expected) << "memory disk";
    // The content tells a plain open from an emptying one: "existing file" must still read
    // "records", while "text create truncates" must read as empty.
    if (scenario.expected == kNoError) {
      EXPECT_EQ(ContentThrough(real, scenario.path), scenario.content_after) << "real disk";
      EXPECT_EQ(ContentThrough(memory, scenario.path), scenario.content_after) << "memory disk";
    }
    for (const Tree::File& file : scenario.tree.files) {
      // A refused open must leave the tree's files as they were, for instance a create refused
      // because the name is taken. Successful opens of writable files are left out, since those
      // may have emptied the file; content_after covers them.
      if (file.read_only || scenario.expected != kNoError) {
        EXPECT_EQ(memory.Content(file.path), file.content);
        EXPECT_EQ(testing_support::ReadFile(temp / file.path), file.content);
      }
    }
  }
}

// What a listing gave: the names, or "<error N: cause>".
std::vector<std::string> Listing(Disk& disk, std::string_view directory) {
  // A failure becomes a list with one entry, which cannot be mistaken for an empty directory,
  // whose list has no entries.
  auto names = disk.ListDirectory(directory);
  if (!names.ok()) {
    // The cause is part of the text because the number alone does not tell a missing directory
    // from a file in its place: both give 3.
    return {"<error " + std::to_string(names.error()) + ": " + CauseText(names.status()) + ">"};
  }
  return *names;
}

// Both disks have to list bare names, in the same order and in the host's spelling, whatever
// letter case the directory was asked for in.
TEST(MemoryDiskLikeRealDisk, SameListingOfADirectory) {
  const Tree tree{{{"NODES/NODELIST.Z52", "zip"},
                   {"NODES/nodelist.351", "list"},
                   {"NODES/Sub/inner.txt", "inner"},
                   {"readme.txt", "readme"}},
                  {"Empty"}};
  using Names = std::vector<std::string>;
  // The order is that of the bytes, so capitals come before small letters: "N", then "S", then
  // "n". "Sub" is listed itself, but the file inside it is not.
  const Names nodes = {"NODELIST.Z52", "Sub", "nodelist.351"};
  const Names missing = {"<error 3: No such file or directory>"};
  const Names not_a_directory = {"<error 3: Not a directory>"};
  // The names are compared as whole vectors, so order and spelling count. The name with a NUL is
  // given as 7 characters, "NODES", the NUL and "x"; cut at the NUL it would name an existing
  // directory, and the error expected here would not come.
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
      {"a missing directory", "missing", missing},
      {"inside a missing directory", "missing\\deeper", missing},
      {"a file in place of the directory", "README.TXT", not_a_directory},
      {"inside a file", "readme.txt\\x", not_a_directory},
      {"a name with NUL", std::string("NODES\0x", 7), {"<error 3: the name holds a NUL byte>"}},
  };
  testing_support::TempDir temp;
  // One pair of disks serves all the cases, as nothing here changes the tree between the listings.
  RealDisk real(temp.path());
  MemoryDisk memory;
  PutTree(tree, temp, memory);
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
  // The directory is put there as "Data" and afterwards addressed as "DATA" and "data"; neither
  // spelling may make a second directory.
  PutTree({{{"Data/VARN.ANS", "old"}}, {}}, temp, memory);
  // Pointers to the common interface let the same steps run on both disks.
  for (Disk* disk : std::vector<Disk*>{&real, &memory}) {
    // The first name is new and keeps its spelling, "New.Asc". The second matches "VARN.ANS" apart
    // from letter case, so it must reuse that entry and not add "varn.ans" beside it.
    for (const char* path : {"DATA\\New.Asc", "data\\varn.ans"}) {
      auto handle = disk->Open(path, OpenMode::kCreateWrite);
      ASSERT_TRUE(handle.ok()) << path;
      EXPECT_TRUE(disk->Close(*handle).ok());
    }
  }
  const std::vector<std::string> expected = {"New.Asc", "VARN.ANS"};
  EXPECT_EQ(Listing(real, "data"), expected) << "real disk";
  EXPECT_EQ(Listing(memory, "data"), expected) << "memory disk";
  // Creating files through other spellings of the directory left its own name alone.
  EXPECT_EQ(Listing(memory, ""), std::vector<std::string>{"Data"});
}

// ... and with the cause that the real disk gives, so that the reports of
// runs on it read as they do on the host.
TEST(MemoryDiskLikeRealDisk, SameCauseOfAFailedOpen) {
  // Only the failing scenarios have a cause to compare.
  for (const Scenario& scenario : OpenScenarios()) {
    if (scenario.expected == kNoError) {
      continue;
    }
    SCOPED_TRACE(scenario.name);
    testing_support::TempDir temp;
    RealDisk real(temp.path());
    MemoryDisk memory;
    PutTree(scenario.tree, temp, memory);
    // The expected cause is taken from the real disk at run time, not from the table, so the
    // memory disk is held to what the host itself reports.
    auto real_open = real.Open(scenario.path, scenario.mode);
    auto memory_open = memory.Open(scenario.path, scenario.mode);
    EXPECT_EQ(CauseText(memory_open.status()), CauseText(real_open.status()));
    // Without this check, two disks that both gave no cause would pass as equal.
    EXPECT_NE(memory_open.cause(), Cause::kNone);
  }
}

// Goes through calls on a handle opened for reading, on a closed handle and on the standard
// output, and checks the cause each failure carries.
TEST(MemoryDisk, FailuresOnOpenFilesCarryCauses) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  disk.AddFile("nodelist.099", "text");
  auto reading = disk.Open("nodelist.099", OpenMode::kRead);
  ASSERT_TRUE(reading.ok());
  // The file itself is writable; it is the mode of the handle, kRead, that refuses writing and
  // truncating.
  EXPECT_EQ(CauseText(disk.Write(*reading, AsBytes("x")).status()), "Permission denied");
  EXPECT_EQ(CauseText(disk.Truncate(*reading, 0)), "Permission denied");
  ASSERT_TRUE(disk.Close(*reading).ok());
  std::byte buffer[4];
  // The result object still holds the handle's value after the close, so the calls below use a
  // handle that the disk no longer knows.
  EXPECT_EQ(CauseText(disk.Read(*reading, buffer).status()), "not open");
  EXPECT_EQ(CauseText(disk.Close(*reading)), "not open");
  EXPECT_EQ(CauseText(disk.KindOfOpen(*reading).status()), "not open");
  EXPECT_EQ(CauseText(disk.CopyAttributes(*reading, *reading)), "not open");

  auto replacement = disk.Open("nodelist.tmp", OpenMode::kCreateNewWrite);
  // The empty name stands for the standard streams: the output when opened for creating, the input
  // when opened for reading.
  auto output = disk.Open("", OpenMode::kCreateWrite);
  ASSERT_TRUE(replacement.ok() && output.ok());
  // Two files have been opened since the handle was closed, and it must still count as not open. A
  // disk that gave the numbers of closed handles out again would fail here.
  EXPECT_EQ(CauseText(disk.CopyAttributes(*replacement, *reading)), "not open");
  // Attributes can be copied neither onto the standard output nor from it, although both handles
  // are open.
  EXPECT_EQ(CauseText(disk.CopyAttributes(*output, *replacement)), "Operation not permitted");
  EXPECT_EQ(CauseText(disk.CopyAttributes(*replacement, *output)), "Operation not permitted");
  EXPECT_TRUE(disk.Close(*replacement).ok());
  EXPECT_TRUE(disk.Close(*output).ok());
}

TEST(MemoryDisk, HostPathTerminalAndLockHolder) {
  testing_support::TempDir temp;
  MemoryDisk disk;
  // No file has been added yet: the path is translated as text, with its letter case kept, and
  // without looking for a matching entry.
  EXPECT_EQ(disk.HostPath("Data\\BBSLIST.BBS"), "Data/BBSLIST.BBS");
  // Two separators in a row, even of different kinds, become one.
  EXPECT_EQ(disk.HostPath("nodes/\\NODELIST.Z99"), "nodes/NODELIST.Z99");
  EXPECT_EQ(disk.HostPath(""), "");

  disk.AddFile("data/bbslist.bbs", "");
  auto list = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  auto input = disk.Open("", OpenMode::kRead);
  ASSERT_TRUE(list.ok() && input.ok());
  EXPECT_FALSE(disk.KindOfOpen(*list).value().terminal);
  EXPECT_FALSE(disk.KindOfOpen(*input).value().terminal);
  // Called after the input was opened: the change must show through a handle that is already
  // there, and through that handle alone, as the list's answer below shows.
  disk.MakeStandardInputATerminal();
  EXPECT_TRUE(disk.KindOfOpen(*input).value().terminal);
  EXPECT_EQ(disk.KindOfOpen(*input).value().type, FileType::kCharacterDevice);
  EXPECT_FALSE(disk.KindOfOpen(*list).value().terminal);

  // An empty optional means that no other process holds the lock; it is a successful answer, not
  // an error.
  EXPECT_EQ(disk.LockHolder(*list).value(), std::nullopt);
  disk.HoldLockElsewhere("DATA\\BBSLIST.BBS", 4711);
  // A lock that cannot be had without waiting is reported as the value false in a successful
  // result, so callers must tell false from a failure.
  EXPECT_EQ(disk.Lock(*list, LockMode::kExclusive, LockWait::kNoWait).value(), false);
  EXPECT_EQ(disk.LockHolder(*list).value(), std::optional<int>(4711));
  // The holder lets go as soon as the lock is waited for.
  EXPECT_EQ(disk.Lock(*list, LockMode::kExclusive, LockWait::kWait).value(), true);
  // The lock now belongs to this very handle, and that is not reported as a holder: the query
  // tells of locks held elsewhere.
  EXPECT_EQ(disk.LockHolder(*list).value(), std::nullopt);
  EXPECT_TRUE(disk.Close(*list).ok());
  EXPECT_EQ(disk.LockHolder(*list).error(), kFileNotOpen);
  EXPECT_TRUE(disk.Close(*input).ok());
}

// "ok", or the error number and its cause as a report names it.
std::string Outcome(Status status) {
  // For example "error 3: Not a directory". The tables below compare this text, so a change of
  // number or of cause shows in the same place.
  return status.ok() ? "ok" : "error " + std::to_string(status.error()) + ": " + CauseText(status);
}

// The names a disk's changes leave, through the disk: the content, or the
// error of opening it.
std::string Names(Disk& disk, const std::vector<std::string>& paths) {
  // After a rename of varn.tmp over varn.ans, for instance, the text holds "data\varn.tmp=<error
  // 2>; data\varn.ans=new; ", so content and absence are compared in one string.
  std::string names;
  for (const std::string& path : paths) {
    names += path + "=" + ContentThrough(disk, path) + "; ";
  }
  return names;
}

// Renames, removals and the queries of names, on both disks alike, and
// failing with the same causes.
TEST(MemoryDiskLikeRealDisk, SameOutcomeOfNameChanges) {
  // The same file name in "data" and "other" lets a rename across directories be tried, and its
  // refusal be seen in both contents.
  const Tree lists{{{"data/VARN.TMP", "new"}, {"data/VARN.ANS", "old"}, {"other/VARN.ANS", "other"}},
                   {"data/sub"}};
  const Tree read_only{{{"data/VARN.TMP", "new"}, {"data/VARN.ANS", "old", true}}, {}};
  // The change is kept as a function so that it can be run twice, once on each disk, with the
  // result as text.
  struct NameChange {
    std::string name;
    Tree tree;
    std::function<std::string(Disk&)> change;
    std::string expected;
  };
  // These helpers build the change to be run later. The inner functions capture the paths by
  // value, since the arguments are gone by the time the loop calls them.
  auto rename = [](const std::string& from, const std::string& to) {
    return [from, to](Disk& disk) { return Outcome(disk.Rename(from, to)); };
  };
  auto remove = [](const std::string& path) {
    return [path](Disk& disk) { return Outcome(disk.Remove(path)); };
  };
  auto sync_directory = [](const std::string& path) {
    return [path](Disk& disk) { return Outcome(disk.SyncDirectoryOf(path)); };
  };
  auto may_replace = [](const std::string& path) {
    return [path](Disk& disk) {
      // Three outcomes have to stay apart: yes, no, and a question that could not be answered,
      // which gives the error text instead.
      auto may = disk.MayReplace(path);
      return may.ok() ? (*may ? "yes" : "no") : Outcome(may.status());
    };
  };
  auto kind_of = [](const std::string& path) {
    return [path](Disk& disk) {
      auto kind = disk.KindOf(path);
      if (!kind.ok()) {
        return Outcome(kind.status());
      }
      // The kind is compared by its printed form, such as "regular file" or "nothing", so the
      // table can hold it as a plain string next to the error texts.
      return testing::PrintToString(*kind);
    };
  };
  // Several refusals here are not what POSIX gives by itself. Renaming over a read-only file or
  // removing it is refused, although the host looks at the directory's permissions for that;
  // renaming a directory is refused too. A missing name is an answer to kind_of, "nothing", but an
  // error to a rename or removal. The NUL names give their lengths, 13 characters with the NUL and
  // "x" making 15, or with the NUL alone 14, so that the NUL is not lost.
  const std::vector<NameChange> changes = {
      {"rename to a new name", lists, rename("data\\varn.tmp", "data\\varn.new"), "ok"},
      {"rename over a file", lists, rename("DATA\\VARN.TMP", "DATA\\VARN.ANS"), "ok"},
      {"rename over another letter case", lists, rename("data\\varn.tmp", "Data\\Varn.Ans"), "ok"},
      {"rename a missing file", lists, rename("data\\varn.xxx", "data\\varn.ans"),
       "error 2: No such file or directory"},
      {"rename in a missing directory", lists, rename("nodata\\varn.tmp", "nodata\\varn.ans"),
       "error 3: No such file or directory"},
      {"rename to a missing directory", lists, rename("data\\varn.tmp", "nodata\\varn.ans"),
       "error 3: No such file or directory"},
      {"rename under a file", lists, rename("data\\varn.tmp", "data\\varn.ans\\x"),
       "error 3: Not a directory"},
      {"rename into another directory", lists, rename("data\\varn.tmp", "other\\varn.ans"),
       "error 5: Invalid cross-device link"},
      {"rename over a directory", lists, rename("data\\varn.tmp", "data\\sub"), "error 5: Is a directory"},
      {"rename a directory", lists, rename("data\\sub", "data\\sub2"), "error 5: Is a directory"},
      {"rename over a read-only file", read_only, rename("data\\varn.tmp", "data\\varn.ans"),
       "error 5: read-only (no write permission bit)"},
      {"rename from the empty name", lists, rename("", "data\\varn.ans"),
       "error 2: No such file or directory"},
      {"rename to a name with a NUL", lists, rename("data\\varn.tmp", std::string("data\\varn.ans\0x", 15)),
       "error 2: the name holds a NUL byte"},
      {"rename onto itself", lists, rename("data\\varn.ans", "DATA\\VARN.ANS"), "ok"},
      {"remove", lists, remove("data\\varn.ans"), "ok"},
      {"remove a missing file", lists, remove("data\\varn.xxx"), "error 2: No such file or directory"},
      {"remove in a missing directory", lists, remove("nodata\\varn.ans"),
       "error 3: No such file or directory"},
      {"remove a directory", lists, remove("data\\sub"), "error 5: Is a directory"},
      {"remove a read-only file", read_only, remove("data\\varn.ans"),
       "error 5: read-only (no write permission bit)"},
      {"remove a name with a NUL", lists, remove(std::string("data\\varn.ans\0", 14)),
       "error 2: the name holds a NUL byte"},
      {"sync a directory", lists, sync_directory("data\\varn.xxx"), "ok"},
      {"sync a missing directory", lists, sync_directory("nodata\\varn.ans"),
       "error 3: No such file or directory"},
      {"sync under a file", lists, sync_directory("data\\varn.ans\\x"), "error 3: Not a directory"},
      {"may replace", lists, may_replace("data\\varn.xxx"), "yes"},
      {"may replace in a missing directory", lists, may_replace("nodata\\varn.ans"),
       "error 3: No such file or directory"},
      {"may replace under a file", lists, may_replace("data\\varn.ans\\x"), "error 3: Not a directory"},
      {"may replace for the empty name", lists, may_replace(""), "error 2: No such file or directory"},
      {"kind of a file", lists, kind_of("DATA\\varn.ans"), "regular file"},
      {"kind of a directory", lists, kind_of("data\\SUB"), "directory"},
      {"kind of a missing name", lists, kind_of("data\\varn.xxx"), "nothing"},
      {"kind of a name in a missing directory", lists, kind_of("nodata\\varn.ans"), "nothing"},
      {"kind of the empty name", lists, kind_of(""), "other"},
  };
  // Every place that a change in the table could have touched: the source, the usual target, the
  // new name and the file of the same name in the other directory.
  const std::vector<std::string> paths = {"data\\varn.tmp", "data\\varn.ans", "data\\varn.new",
                                          "other\\varn.ans"};
  for (const NameChange& test : changes) {
    SCOPED_TRACE(test.name);
    // New disks for each change, as a successful rename or removal alters what the next one would
    // find.
    testing_support::TempDir temp;
    RealDisk real(temp.path());
    MemoryDisk memory;
    // The steps and their order are those of PutTree: directories, contents, and permissions last.
    for (const std::string& directory : test.tree.directories) {
      fs::create_directories(temp / directory);
      memory.AddDirectory(directory);
    }
    for (const Tree::File& file : test.tree.files) {
      testing_support::WriteFile(temp / file.path, file.content);
      if (file.read_only) {
        fs::permissions(temp / file.path, fs::perms(0444));
      }
      memory.AddFile(file.path, file.content, file.read_only);
    }
    EXPECT_EQ(test.change(real), test.expected) << "real disk";
    EXPECT_EQ(test.change(memory), test.expected) << "memory disk";
    // Checked after failures as well: a change that was refused has to leave the same files on
    // both disks, not just give the same error.
    EXPECT_EQ(Names(memory, paths), Names(real, paths));
    // The names left are spelled alike: a new name as given, a replaced
    // one as it was.
    EXPECT_EQ(Listing(memory, "data"), Listing(real, "data"));
  }
}

// What a power loss finds of a file's bytes.
struct CrashCase {
  std::string name;
  CrashPlan plan;
  std::string expected;
};

// The disk is taken as const: a crash builds an image and leaves the disk alone, so each plan
// starts from the same unsynced changes.
void ExpectCrashImages(const MemoryDisk& disk, const std::string& path, const std::vector<CrashCase>& cases) {
  for (const CrashCase& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk image = disk.Crash(test.plan);
    // Checked apart from the content, since several plans expect an empty file, which is not the
    // same as a name that was lost.
    EXPECT_TRUE(image.Exists(path));
    EXPECT_EQ(image.Content(path), test.expected);
  }
}

using Keep = CrashPlan::Keep;
using Length = CrashPlan::Length;

// Keeps the first count changes in the order they were made, over all files of the disk. The 0 in
// second place is the seed, which kSubset plans use. A page size of 0 leaves writes whole;
// otherwise each is split at the file's page boundaries and the pieces are counted. Length says
// whether the file also gets the length that lost writes gave it.
CrashPlan Prefix(std::size_t count, Length lengths = Length::kAsKept, std::size_t page_size = 0) {
  return {Keep::kPrefix, 0, count, page_size, lengths};
}

// The bytes of a file synced, then written at its end, in its middle and at
// its end again: its three unsynced writes in the order they were made.
class UnsyncedWritesTest : public testing::Test {
 protected:
  // The content from AddFile counts as synced and is the base that every crash image starts from.
  // The three writes after it are then changes 1, 2 and 3.
  void SetUp() override {
    disk_.AddFile("data/list.bbs", "0123456789");
    auto handle = disk_.Open("DATA\\LIST.BBS", OpenMode::kReadWrite);
    ASSERT_TRUE(handle.ok());
    ASSERT_TRUE(disk_.Append(*handle, AsBytes("AB")).ok());
    // Moves the position into the middle, so that the next write replaces "23" with "xy" and
    // leaves the length at 12.
    ASSERT_TRUE(disk_.Seek(*handle, 2).ok());
    ASSERT_TRUE(disk_.Write(*handle, AsBytes("xy")).ok());
    // The position is 4 after the write above, yet the bytes go to the end, at 12: Append does not
    // depend on the position.
    ASSERT_TRUE(disk_.Append(*handle, AsBytes("CD")).ok());
    // Closing syncs nothing: the tests below still find three unsynced changes.
    ASSERT_TRUE(disk_.Close(*handle).ok());
    ASSERT_EQ(disk_.Content("data/list.bbs"), "01xy456789ABCD");
  }

  testing_support::TempDir temp_;
  MemoryDisk disk_;
};

// With a zero tail the file has its final length of 14 whatever is kept. Keeping nothing leaves
// the ten old bytes and four zeros; keeping "AB" leaves two. The write in the middle changes no
// length, and its loss leaves the old bytes "23", not zeros.
TEST_F(UnsyncedWritesTest, NoneAllAndEveryPrefix) {
  // One change per call, since no page size is given.
  EXPECT_EQ(disk_.UnsyncedChanges(), 3u);
  using namespace std::string_literals;
  // The expected texts with zeros need the s suffix, as a plain literal would be cut at the first
  // NUL. A prefix of 9 asks for more changes than there are and keeps all three.
  ExpectCrashImages(
      disk_, "data/list.bbs",
      {
          {"none", {Keep::kNone}, "0123456789"},
          {"all", {Keep::kAll}, "01xy456789ABCD"},
          {"prefix 0", Prefix(0), "0123456789"},
          {"prefix 1", Prefix(1), "0123456789AB"},
          {"prefix 2", Prefix(2), "01xy456789AB"},
          {"prefix 3", Prefix(3), "01xy456789ABCD"},
          {"prefix beyond", Prefix(9), "01xy456789ABCD"},
          // The lengths the writes gave reach the disk, their bytes do not.
          {"none, zero tail", {Keep::kNone, 0, 0, 0, Length::kZeroFilled}, "0123456789\0\0\0\0"s},
          {"prefix 1, zero tail", Prefix(1, Length::kZeroFilled), "0123456789AB\0\0"s},
          {"all, zero tail", {Keep::kAll, 0, 0, 0, Length::kZeroFilled}, "01xy456789ABCD"},
      });
}

// Each seed keeps one subset of the writes, the same every time; the seeds
// together give every subset, also those that keep a later write at the end
// without the one before it, which leaves a hole of zeros.
TEST_F(UnsyncedWritesTest, SeededSubsets) {
  using namespace std::string_literals;
  // Three writes, each kept or lost, make eight images. If "CD" is kept without "AB", it still
  // lands at offset 12, so offsets 10 and 11 read as zeros.
  const std::set<std::string> possible = {
      "0123456789",        "0123456789AB",   "01xy456789",        "01xy456789AB",
      "0123456789\0\0CD"s, "0123456789ABCD", "01xy456789\0\0CD"s, "01xy456789ABCD",
  };
  std::set<std::string> seen;
  // The seeds are fixed, so the outcome does not vary between runs. A change in how a seed picks
  // its subset could still leave one of the eight images unseen, and more seeds would then be
  // needed.
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const CrashPlan plan{Keep::kSubset, seed};
    const std::string image = disk_.Crash(plan).Content("data/list.bbs");
    // Checked for each seed, so that an impossible image is reported together with the seed that
    // gave it.
    EXPECT_EQ(possible.count(image), 1u);
    // The same plan on the same disk must give the same image, or a failure found with one seed
    // could not be repeated.
    EXPECT_EQ(disk_.Crash(plan).Content("data/list.bbs"), image);
    seen.insert(image);
  }
  EXPECT_EQ(seen, possible);
}

// A write reaches the disk page by page: a record across a page boundary
// may come back in part.
TEST(MemoryDiskCrash, WritesInPages) {
  using namespace std::string_literals;
  // Ten bytes with pages of four split into "abcd", "efgh" and "ij". One write thus counts as one
  // change without a page size and as three with it.
  MemoryDisk disk;
  disk.AddFile("list.bbs", "");
  auto handle = disk.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Append(*handle, AsBytes("abcdefghij")).ok());
  ASSERT_TRUE(disk.Close(*handle).ok());
  EXPECT_EQ(disk.UnsyncedChanges(), 1u);
  EXPECT_EQ(disk.UnsyncedChanges(4), 3u);
  // A prefix counts pages here, not writes. With a zero tail the first page is followed by six
  // zeros, because the whole write had made the file ten bytes long.
  ExpectCrashImages(disk, "list.bbs",
                    {
                        {"whole write lost", Prefix(0), ""},
                        {"first page", Prefix(1, Length::kAsKept, 4), "abcd"},
                        {"two pages", Prefix(2, Length::kAsKept, 4), "abcdefgh"},
                        {"first page, zero tail", Prefix(1, Length::kZeroFilled, 4), "abcd\0\0\0\0\0\0"s},
                        {"all pages", Prefix(3, Length::kAsKept, 4), "abcdefghij"},
                    });
  // Pages are the file's: a write that begins inside one fills it first.
  MemoryDisk offset_disk;
  // The append begins at offset 6, inside the page from 4 to 7. That page takes "ab" and the next
  // takes "cd", so there are two pieces, and keeping the first gives "012345ab".
  offset_disk.AddFile("list.bbs", "012345");
  handle = offset_disk.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(offset_disk.Append(*handle, AsBytes("abcd")).ok());
  EXPECT_EQ(offset_disk.UnsyncedChanges(4), 2u);
  EXPECT_EQ(offset_disk.Crash(Prefix(1, Length::kAsKept, 4)).Content("list.bbs"), "012345ab");
}

// Truncations and the emptying of a text file created anew are changes of
// length: lost or kept like writes, kept always under a zero tail.
TEST(MemoryDiskCrash, ChangesOfLength) {
  using namespace std::string_literals;
  // Two files share one sequence of changes, so a prefix can finish one file and stop partway
  // through the other.
  MemoryDisk disk;
  disk.AddFile("list.bbs", "0123456789");
  disk.AddFile("varn.asc", "last week");
  auto list = disk.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(list.ok());
  // Change 1 cuts the file to "0123"; the append after it starts at offset 4 and makes "0123XY".
  ASSERT_TRUE(disk.Truncate(*list, 4).ok());
  ASSERT_TRUE(disk.Append(*list, AsBytes("XY")).ok());
  // Opening for creation empties the existing file at once. That is a change of its own, before
  // any byte is written, and a crash can keep it while losing the write.
  auto display_text = disk.Open("VARN.ASC", OpenMode::kCreateWrite);
  ASSERT_TRUE(display_text.ok());
  ASSERT_TRUE(disk.Write(*display_text, AsBytes("this")).ok());
  EXPECT_EQ(disk.UnsyncedChanges(), 4u);  // truncation, append, emptying, write
  struct Expected {
    std::string name;
    CrashPlan plan;
    std::string list;
    std::string display_text;
  };
  // In the last case no bytes are kept but all lengths are. The list is cut to 4 and grown to 6,
  // giving "0123" and two zeros; the display text is emptied and grown to 4, giving four zeros and
  // none of its old bytes.
  const std::vector<Expected> cases = {
      {"none", {Keep::kNone}, "0123456789", "last week"},
      {"truncation only", Prefix(1), "0123", "last week"},
      {"list done", Prefix(2), "0123XY", "last week"},
      {"display emptied", Prefix(3), "0123XY", ""},
      {"all", {Keep::kAll}, "0123XY", "this"},
      {"none, zero tail", {Keep::kNone, 0, 0, 0, Length::kZeroFilled}, "0123\0\0"s, "\0\0\0\0"s},
  };
  for (const Expected& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk image = disk.Crash(test.plan);
    EXPECT_EQ(image.Content("list.bbs"), test.list);
    EXPECT_EQ(image.Content("varn.asc"), test.display_text);
  }
  // Each file needs its own sync. After both, even a plan that keeps nothing finds the new
  // contents.
  ASSERT_TRUE(disk.Sync(*list).ok());
  ASSERT_TRUE(disk.Sync(*display_text).ok());
  EXPECT_EQ(disk.UnsyncedChanges(), 0u);
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("list.bbs"), "0123XY");
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("varn.asc"), "this");
}

// Synced is synced: what the last sync put down survives, what came after
// it may not.
TEST(MemoryDiskDurability, ContentAsOfTheLastSync) {
  // Follows one file through a sync with writes on either side of it, and then uses a crash image
  // as a disk of its own.
  MemoryDisk disk;
  disk.AddFile("data/bbslist.bbs", "old");
  auto handle = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Append(*handle, AsBytes("+first")).ok());
  ASSERT_TRUE(disk.Sync(*handle).ok());
  ASSERT_TRUE(disk.Append(*handle, AsBytes("+second")).ok());
  // The sync took the first append off the list of pending changes; only the second is left to
  // lose.
  EXPECT_EQ(disk.UnsyncedChanges(), 1u);
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("data/bbslist.bbs"), "old+first");
  EXPECT_EQ(disk.Crash({Keep::kAll}).Content("data/bbslist.bbs"), "old+first+second");
  // The disk itself goes on as before, and its image has nothing open.
  EXPECT_EQ(disk.Content("data/bbslist.bbs"), "old+first+second");
  // The image is taken while the original still has the file open, and it must carry over neither
  // that handle, nor pending changes, nor the record of files written.
  MemoryDisk image = disk.Crash({Keep::kNone});
  EXPECT_EQ(image.open_count(), 0u);
  EXPECT_EQ(image.UnsyncedChanges(), 0u);
  EXPECT_TRUE(image.files_written().empty());
  auto again = image.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(image.Lock(*again, LockMode::kExclusive, LockWait::kNoWait).value(), true);
  // A crash of the image: what survived the first crash counts as synced there and cannot be lost
  // by the second.
  EXPECT_EQ(image.Crash({Keep::kNone}).Content("data/bbslist.bbs"), "old+first");
}

// A sync that fails loses what it was to put on the disk, and every later
// one fails too.
TEST(MemoryDiskDurability, AFailingSyncLosesTheUnsyncedWrites) {
  MemoryDisk disk;
  disk.AddFile("data/bbslist.bbs", "old");
  disk.AddFile("data/other.txt", "other");
  // Set before the file is opened, and with another spelling than the open uses: the path is
  // matched without regard to letter case.
  disk.FailSyncsOf("DATA\\BBSLIST.BBS");
  auto handle = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Append(*handle, AsBytes("+new")).ok());
  EXPECT_EQ(disk.Content("data/bbslist.bbs"), "old+new");
  const Status synced = disk.Sync(*handle);
  EXPECT_EQ(synced.error(), kDiskWriteError);
  EXPECT_EQ(CauseText(synced), "Input/output error");
  // The failed sync takes the unsynced bytes away from the running disk too, not only from a later
  // crash image, so a program that reads on sees the old content.
  EXPECT_EQ(disk.Content("data/bbslist.bbs"), "old");
  EXPECT_EQ(disk.UnsyncedChanges(), 0u);
  // A new change after the failure is accepted, but the next sync fails again and drops it. So
  // even a crash that keeps everything finds "old", not the "o" that the truncation had left.
  ASSERT_TRUE(disk.Truncate(*handle, 1).ok());
  EXPECT_EQ(disk.Sync(*handle).error(), kDiskWriteError);
  EXPECT_EQ(disk.Crash({Keep::kAll}).Content("data/bbslist.bbs"), "old");
  EXPECT_TRUE(disk.Close(*handle).ok());
  auto other = disk.Open("data\\other.txt", OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  // The failure is tied to the one file; the same disk syncs others as usual.
  EXPECT_TRUE(disk.Sync(*other).ok()) << "another file's sync failed";
  EXPECT_TRUE(disk.Close(*other).ok());
}

// A file created here has a name after a crash only once its directory is
// synced: by SyncDirectoryOf, or, as on the host, by the file's first sync,
// which syncs every other change of names in that directory with it.
TEST(MemoryDiskDurability, NewNameOnlyOnceItsDirectoryIsSynced) {
  // Runs the same steps for three ways of creating a file. The temporary kind is left to the next
  // test, because its first sync treats the name differently.
  for (OpenMode mode : {OpenMode::kCreateNewReadWrite, OpenMode::kCreateWrite, OpenMode::kCreateNewWrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    MemoryDisk disk;
    disk.AddDirectory("data");
    disk.AddDirectory("other");
    // Three new files: one in another directory, one next to the file under test, and that file
    // itself. Only the last is synced below, which shows how far a file's sync reaches.
    auto other = disk.Open("other\\varn.asc", OpenMode::kCreateWrite);
    auto neighbour = disk.Open("data\\varn.ans", OpenMode::kCreateWrite);
    auto handle = disk.Open("data\\bbslist.bbs", mode);
    ASSERT_TRUE(other.ok() && neighbour.ok() && handle.ok());
    ASSERT_TRUE(disk.Write(*handle, AsBytes("record")).ok());
    // Neither name nor bytes are synced yet, so a crash may lose the file entirely, though the
    // running disk has it.
    EXPECT_FALSE(disk.Crash({Keep::kNone}).Exists("data/bbslist.bbs"));
    EXPECT_EQ(disk.Crash({Keep::kAll}).Content("data/bbslist.bbs"), "record");

    ASSERT_TRUE(disk.Sync(*handle).ok());
    MemoryDisk image = disk.Crash({Keep::kNone});
    EXPECT_EQ(image.Content("data/bbslist.bbs"), "record");
    // The neighbour was not synced itself; its name survives because it was created in the same
    // directory as the synced file. The name in the other directory stays unsynced until
    // SyncDirectoryOf.
    EXPECT_TRUE(image.Exists("data/varn.ans"));
    EXPECT_FALSE(image.Exists("other/varn.asc"));
    ASSERT_TRUE(disk.SyncDirectoryOf("other\\varn.asc").ok());
    EXPECT_TRUE(disk.Crash({Keep::kNone}).Exists("other/varn.asc"));
  }
}

// A temporary's first sync puts its bytes on stable storage, not its name:
// the rename that puts it in place is synced with the directory, which then
// keeps the new name with those bytes.
TEST(MemoryDiskDurability, ATemporarysNameWaitsForTheSyncAfterItsRename) {
  MemoryDisk disk;
  disk.AddFile("data/varn.ans", "last week");
  // The mode matters: with the other creating modes the sync below would have made the name
  // survive as well.
  auto handle = disk.Open("data\\varn.$an", OpenMode::kCreateTemporary);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("this week")).ok());
  ASSERT_TRUE(disk.Sync(*handle).ok());
  EXPECT_FALSE(disk.Crash({Keep::kNone}).Exists("data/varn.$an"));
  ASSERT_TRUE(disk.Close(*handle).ok());
  ASSERT_TRUE(disk.Rename("data\\varn.$an", "data\\varn.ans").ok());
  // The rename is still pending, so the crash finds the old file under the final name. Its old
  // bytes are intact, since the new ones went to a different file.
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("data/varn.ans"), "last week");
  // From here the new bytes are found under the final name. They had been synced before the
  // rename; had they not been, this sync of the directory would have no reason to keep them.
  ASSERT_TRUE(disk.SyncDirectoryOf("data\\varn.ans").ok());
  MemoryDisk image = disk.Crash({Keep::kNone});
  EXPECT_EQ(image.Content("data/varn.ans"), "this week");
  EXPECT_FALSE(image.Exists("data/varn.$an"));
}

// An existing file emptied by a create keeps its name whatever is lost:
// the name was never changed.
TEST(MemoryDiskDurability, RecreatingAnExistingFileChangesNoName) {
  // Contrast with a new file: here a crash that keeps nothing brings back the old content under
  // the same name, and the file's own sync is enough to keep the new content.
  MemoryDisk disk;
  disk.AddFile("varn.ans", "last week");
  auto handle = disk.Open("VARN.ANS", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("this week")).ok());
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("varn.ans"), "last week");
  ASSERT_TRUE(disk.Sync(*handle).ok());
  EXPECT_EQ(disk.Crash({Keep::kNone}).Content("varn.ans"), "this week");
}

// The replacement of a display list: written under a temporary name,
// synced, renamed over the old one, the directory synced.
TEST(MemoryDiskDurability, RenameAndRemovalOnlyOnceTheDirectoryIsSynced) {
  // Walks through the replacement step by step and checks that a crash finds either the old list
  // or the new one under its name, and no mixture of the two.
  MemoryDisk disk;
  disk.AddFile("data/varn.ans", "last week");
  disk.AddFile("data/darudazo.jnl", "journal");
  auto handle = disk.Open("data\\varn.tmp", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("this week")).ok());
  // This first sync keeps the bytes and also the name varn.tmp, as the directory is synced along
  // with it. That is why varn.tmp is there when nothing else is kept.
  ASSERT_TRUE(disk.Sync(*handle).ok());
  ASSERT_TRUE(disk.Close(*handle).ok());
  ASSERT_TRUE(disk.Rename("data\\varn.tmp", "DATA\\VARN.ANS").ok());
  ASSERT_TRUE(disk.Remove("data\\darudazo.jnl").ok());
  EXPECT_EQ(disk.Content("data/varn.ans"), "this week");
  EXPECT_FALSE(disk.Exists("data/varn.tmp"));
  EXPECT_FALSE(disk.Exists("data/darudazo.jnl"));
  // The rename and the removal. The creation and the write are no longer pending, having been
  // synced with the file.
  EXPECT_EQ(disk.UnsyncedChanges(), 2u);

  // The expected text lists what is read under the three names in turn, with "<error 2>" for a
  // name that is gone.
  struct Expected {
    std::string name;
    CrashPlan plan;
    std::string names;
  };
  // Each change of names is kept whole or lost whole.
  const std::vector<Expected> cases = {
      {"none", {Keep::kNone}, "varn.ans=last week; varn.tmp=this week; darudazo.jnl=journal; "},
      {"the rename", Prefix(1), "varn.ans=this week; varn.tmp=<error 2>; darudazo.jnl=journal; "},
      {"both", {Keep::kAll}, "varn.ans=this week; varn.tmp=<error 2>; darudazo.jnl=<error 2>; "},
  };
  const std::vector<std::string> paths = {"varn.ans", "varn.tmp", "darudazo.jnl"};
  for (const Expected& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk image = disk.Crash(test.plan);
    std::string names;
    for (const std::string& path : paths) {
      // The directory is added for the lookup but left out of the text, which keeps the expected
      // strings short.
      names += path + "=" + ContentThrough(image, "data\\" + path) + "; ";
    }
    EXPECT_EQ(names, test.names);
  }
  // One sync of the directory settles both the rename and the removal; the file named here only
  // tells which directory is meant.
  ASSERT_TRUE(disk.SyncDirectoryOf("data\\varn.ans").ok());
  EXPECT_EQ(disk.UnsyncedChanges(), 0u);
  MemoryDisk image = disk.Crash({Keep::kNone});
  EXPECT_EQ(image.Content("data/varn.ans"), "this week");
  EXPECT_FALSE(image.Exists("data/varn.tmp"));
  EXPECT_FALSE(image.Exists("data/darudazo.jnl"));
}

// A lost creation with a kept rename leaves the renamed name, with what of
// the file's bytes was synced.
TEST(MemoryDiskDurability, ChangesOfNamesInAnyCombination) {
  // Three changes make eight subsets but five outcomes. Without creation and rename neither name
  // exists, and a kept write has nowhere to show. Creation alone leaves an empty new.tmp, or one
  // with the bytes if the write is kept. Once the rename is kept, new.ans exists whether or not
  // the creation was, empty or with the bytes.
  MemoryDisk disk;
  disk.AddDirectory("data");
  auto handle = disk.Open("data\\new.tmp", OpenMode::kCreateNewWrite);  // change 1
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("bytes")).ok());          // change 2
  ASSERT_TRUE(disk.Rename("data\\new.tmp", "data\\new.ans").ok());  // change 3
  std::set<std::string> seen;
  // As in the test of seeded writes, 64 fixed seeds have to reach every outcome; the comparison
  // below fails on a missing one as well as on an unexpected one.
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    MemoryDisk image = disk.Crash({Keep::kSubset, seed});
    seen.insert(ContentThrough(image, "data\\new.tmp") + " / " + ContentThrough(image, "data\\new.ans"));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"<error 2> / <error 2>", " / <error 2>", "bytes / <error 2>",
                                         "<error 2> / ", "<error 2> / bytes"}));
}

// A listing shows the names as the program made them, synced or not; a
// crash image lists the names that survived, spelled as they were then.
TEST(MemoryDiskDurability, ListingsShowTheNamesOfNowAndAfterACrashThoseKept) {
  // Uses names that differ in letter case alone, to tell whose spelling is kept at each step.
  MemoryDisk disk;
  disk.AddFile("Data/VARN.ANS", "last week");
  disk.AddFile("Data/BBSLIST.BBS", "records");
  auto handle = disk.Open("data\\Varn.Tmp", OpenMode::kCreateNewWrite);  // change 1
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("this week")).ok());  // change 2
  ASSERT_TRUE(disk.Close(*handle).ok());
  ASSERT_TRUE(disk.Rename("data\\varn.tmp", "data\\Varn.Asc").ok());       // change 3
  // The entry replaced keeps its spelling, so the listing shows "VARN.ANS" and not "varn.ans" as
  // given here.
  ASSERT_TRUE(disk.Rename("data\\varn.asc", "DATA\\varn.ans").ok());       // change 4: over VARN.ANS
  ASSERT_TRUE(disk.Remove("data\\bbslist.bbs").ok());                      // change 5
  // After the removal there is no entry left to reuse, so this creation brings its own spelling,
  // "bbslist.bbs" in place of "BBSLIST.BBS".
  auto again = disk.Open("data\\bbslist.bbs", OpenMode::kCreateNewWrite);  // change 6
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(disk.Close(*again).ok());
  using Names = std::vector<std::string>;
  // Capitals sort before small letters, which puts "VARN.ANS" ahead of "bbslist.bbs".
  EXPECT_EQ(Listing(disk, "data"), (Names{"VARN.ANS", "bbslist.bbs"}));

  // The prefixes follow the numbers given above. Prefix 3 keeps creation, write and first rename,
  // so the file is listed as "Varn.Asc". Prefix 5 adds the rename over "VARN.ANS" and the removal,
  // but not the new "bbslist.bbs", so a single name is left.
  const struct {
    std::string name;
    CrashPlan plan;
    Names expected;
  } cases[] = {
      {"nothing kept", {Keep::kNone}, {"BBSLIST.BBS", "VARN.ANS"}},
      {"the creation", Prefix(1), {"BBSLIST.BBS", "VARN.ANS", "Varn.Tmp"}},
      {"the first rename", Prefix(3), {"BBSLIST.BBS", "VARN.ANS", "Varn.Asc"}},
      {"the removal", Prefix(5), {"VARN.ANS"}},
      {"everything", {Keep::kAll}, {"VARN.ANS", "bbslist.bbs"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryDisk image = disk.Crash(test.plan);
    EXPECT_EQ(Listing(image, "DATA"), test.expected);
    EXPECT_EQ(Listing(image, ""), Names{"Data"});
  }
  // No file "x" exists. The last component just has to be there for the directory before it to be
  // taken.
  ASSERT_TRUE(disk.SyncDirectoryOf("data\\x").ok());
  MemoryDisk synced = disk.Crash({Keep::kNone});
  EXPECT_EQ(Listing(synced, "data"), (Names{"VARN.ANS", "bbslist.bbs"}));
}

// Handles belong to files, not names: after a rename or removal they read
// and write the same file, and its lock stays taken.
TEST(MemoryDiskNames, HandlesFollowTheirFile) {
  // First a file is renamed while it is being written, then one is renamed and removed while it is
  // locked.
  MemoryDisk disk;
  disk.AddFile("list.bbs", "old");
  auto handle = disk.Open("list.tmp", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk.Write(*handle, AsBytes("first ")).ok());
  ASSERT_TRUE(disk.Rename("list.tmp", "LIST.BBS").ok());
  // The handle keeps its position, 6, across the rename, so the text continues where it stopped.
  // The old content of list.bbs went with the file that was replaced.
  ASSERT_TRUE(disk.Write(*handle, AsBytes("second")).ok());
  ASSERT_TRUE(disk.Close(*handle).ok());
  EXPECT_EQ(disk.Content("list.bbs"), "first second");
  EXPECT_FALSE(disk.Exists("list.tmp"));

  auto holder = disk.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(disk.Lock(*holder, LockMode::kExclusive, LockWait::kNoWait).value());
  ASSERT_TRUE(disk.Rename("list.bbs", "moved.bbs").ok());
  auto other = disk.Open("moved.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  // The second handle came through the new name, and it still meets the lock taken before the
  // rename.
  EXPECT_FALSE(disk.Lock(*other, LockMode::kExclusive, LockWait::kNoWait).value());
  ASSERT_TRUE(disk.Remove("moved.bbs").ok());
  // By name the file is gone, while the two handles opened before the removal are still valid.
  EXPECT_EQ(ContentThrough(disk, "moved.bbs"), "<error 2>");
  // Back to the start, so that the whole content is read. The buffer of 32 bytes holds all 12 in
  // one read.
  ASSERT_TRUE(disk.Seek(*holder, 0).ok());
  std::byte buffer[32];
  auto n = disk.Read(*holder, buffer);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), *n), "first second");
  EXPECT_TRUE(disk.Close(*holder).ok());
  EXPECT_TRUE(disk.Close(*other).ok());
}

// A lock that another process holds is the file's, as a flock lock is the
// host's file's: a replacement renamed over its name is free, and the file
// under its new name is still held, by the same process.
TEST(MemoryDiskNames, LockHeldElsewhereStaysWithItsFile) {
  MemoryDisk disk;
  disk.AddFile("data/bbslist.bbs", "records");
  disk.AddFile("data/bbslist.tmp", "records and one more");
  disk.HoldLockElsewhere("DATA\\BBSLIST.BBS", 4711);
  // The locked file is moved aside first, taking its lock along; then the unlocked replacement
  // gets the name that was locked. A disk that kept locks by name would report them the wrong way
  // round below.
  ASSERT_TRUE(disk.Rename("data\\bbslist.bbs", "data\\bbslist.old").ok());
  ASSERT_TRUE(disk.Rename("data\\bbslist.tmp", "data\\bbslist.bbs").ok());

  auto replacement = disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite);
  auto old = disk.Open("data\\bbslist.old", OpenMode::kReadWrite);
  ASSERT_TRUE(replacement.ok() && old.ok());
  EXPECT_EQ(disk.LockHolder(*replacement).value(), std::nullopt);
  EXPECT_EQ(disk.Lock(*replacement, LockMode::kExclusive, LockWait::kNoWait).value(), true);
  EXPECT_EQ(disk.LockHolder(*old).value(), std::optional<int>(4711));
  EXPECT_EQ(disk.Lock(*old, LockMode::kExclusive, LockWait::kNoWait).value(), false);
  EXPECT_TRUE(disk.Close(*replacement).ok());
  EXPECT_TRUE(disk.Close(*old).ok());
  // Nothing is held after a restart.
  MemoryDisk image = disk.Crash({CrashPlan::Keep::kAll});
  // Opens the file that was held by the other process, so a lock carried into the image would show
  // here.
  auto after = image.Open("data\\bbslist.old", OpenMode::kReadWrite);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(image.LockHolder(*after).value(), std::nullopt);
  EXPECT_EQ(image.Lock(*after, LockMode::kExclusive, LockWait::kNoWait).value(), true);
  EXPECT_TRUE(image.Close(*after).ok());
}

// One disk is carried through all the steps, so their order matters: permissions set early are
// copied, renamed and then overwritten further down.
TEST(MemoryDiskNames, KindsPermissionsAndDirectoriesWithoutNewNames) {
  MemoryDisk disk;
  disk.AddFile("data/bbslist.bbs", "records");
  disk.AddFile("data/varn.ans", "");
  disk.SetKind("data/varn.ans", {FileType::kCharacterDevice, true});  // a link to /dev/null
  // The second member tells that the name is a link. Asked by name, the answer describes the link
  // and its target's type; asked through an open handle, below, it is false, because the handle
  // has the target itself.
  EXPECT_EQ(disk.KindOf("DATA\\VARN.ANS").value(), (FileKind{FileType::kCharacterDevice, true}));
  auto handle = disk.Open("data\\varn.ans", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(disk.KindOfOpen(*handle).value(), (FileKind{FileType::kCharacterDevice, false}));
  EXPECT_TRUE(disk.Close(*handle).ok());
  auto output = disk.Open("", OpenMode::kCreateWrite);
  ASSERT_TRUE(output.ok());
  // The standard output counts as a FIFO here, as if the program's output were piped.
  EXPECT_EQ(disk.KindOfOpen(*output).value(), (FileKind{FileType::kFifo, false}));
  auto list = disk.Open("DATA\\BBSLIST.BBS", OpenMode::kRead);
  ASSERT_TRUE(list.ok());
  // The first handle is the one to be changed, the second the one copied from. The refusal is due
  // to the standard output, as the same source works below.
  EXPECT_EQ(disk.CopyAttributes(*output, *list).error(), kAccessDenied);
  EXPECT_TRUE(disk.Close(*output).ok());

  disk.SetPermissions("data/bbslist.bbs", 0640);
  disk.SetAttribute("data/bbslist.bbs", "system.posix_acl_access", "acl");
  auto temporary = disk.Open("data\\bbslist.tmp", OpenMode::kCreateNewReadWrite);
  ASSERT_TRUE(temporary.ok());
  // A file created by the program starts with 0644, so the 0640 found afterwards must come from
  // the copy.
  EXPECT_EQ(disk.Permissions("data/bbslist.tmp"), 0644u);
  ASSERT_TRUE(disk.CopyAttributes(*temporary, *list).ok());
  EXPECT_EQ(disk.Permissions("data/bbslist.tmp"), 0640u);
  EXPECT_EQ(disk.Attributes("data/bbslist.tmp"),
            (std::map<std::string, std::string>{{"system.posix_acl_access", "acl"}}));
  EXPECT_TRUE(disk.Close(*temporary).ok());
  EXPECT_TRUE(disk.Close(*list).ok());
  // The attributes belong to the file and travel with it to the new name, and through the crash
  // below as well.
  ASSERT_TRUE(disk.Rename("data\\bbslist.tmp", "data\\bbslist.bbs").ok());
  EXPECT_EQ(disk.Permissions("data/bbslist.bbs"), 0640u);
  EXPECT_EQ(disk.Crash({Keep::kAll}).Permissions("data/bbslist.bbs"), 0640u);

  // Without a write bit a file is read-only, as AddFile's read-only files are.
  disk.SetPermissions("data/bbslist.bbs", 0444);
  EXPECT_EQ(disk.Open("data\\bbslist.bbs", OpenMode::kReadWrite).error(), kAccessDenied);

  // Takes away the right to change names in this one directory: creating, removing and renaming
  // are refused, while files that are already there can still be written.
  disk.DenyCreatingIn("data");
  // A refusal is a plain "no" here, not an error, in contrast to a missing directory, where the
  // question itself fails.
  EXPECT_EQ(disk.MayReplace("data\\new.ans").value(), false);
  EXPECT_EQ(disk.MayReplace("new.ans").value(), true);
  auto created = disk.Open("data\\new.ans", OpenMode::kCreateWrite);
  EXPECT_EQ(created.error(), kAccessDenied);
  EXPECT_EQ(CauseText(created.status()), "Permission denied");
  Status removed = disk.Remove("data\\varn.ans");
  EXPECT_EQ(removed.error(), kAccessDenied);
  EXPECT_EQ(CauseText(removed), "Permission denied");
  Status renamed = disk.Rename("data\\varn.ans", "data\\varn.old");
  EXPECT_EQ(renamed.error(), kAccessDenied);
  EXPECT_EQ(CauseText(renamed), "Permission denied");
  // An existing file is still emptied and written: no new name for that.
  auto existing = disk.Open("data\\varn.ans", OpenMode::kCreateWrite);
  EXPECT_TRUE(existing.ok());
  EXPECT_TRUE(disk.Close(*existing).ok());
}

// What the replacement of a display list asks of the disk: hard links,
// owners, sticky directories, links of others, written in place, kept
// through a crash as the host keeps them.
TEST(MemoryDiskNames, HardLinksOwnersAndStickyDirectories) {
  // The setup combines a file with two names, a file of another user and a sticky directory, so
  // that each rule can be tried against a file it does not apply to.
  MemoryDisk disk;
  disk.AddFile("bbs/varn.asc", "last week's");
  disk.AddHardLink("bbs/varn.asc", "node2/varn.asc");
  disk.AddFile("bbs/theirs.asc", "theirs");
  disk.GiveToAnotherUser("bbs/theirs.asc");
  disk.MakeSticky("bbs");
  // The answer for a missing file, below, is false and not an error.
  EXPECT_TRUE(disk.OwnedByThisUser("BBS\\VARN.ASC").value());
  EXPECT_FALSE(disk.OwnedByThisUser("bbs\\theirs.asc").value());
  EXPECT_FALSE(disk.OwnedByThisUser("bbs\\missing.asc").value());
  EXPECT_TRUE(disk.MayReplace("bbs\\varn.asc").value());
  // In a sticky directory a new name is free to take, and so is one's own file; only the other
  // user's file is refused.
  EXPECT_TRUE(disk.MayReplace("bbs\\new.asc").value());
  EXPECT_FALSE(disk.MayReplace("bbs\\theirs.asc").value());
  EXPECT_EQ(disk.MayReplace("nodir\\varn.asc").error(), kPathNotFound);

  // Written in place, through one name: both names show it, not emptied.
  auto handle = disk.Open("bbs\\varn.asc", OpenMode::kWriteInPlace);
  ASSERT_TRUE(handle.ok());
  // Opening in place does not empty the file, unlike kCreateWrite.
  EXPECT_EQ(disk.Content("node2/varn.asc"), "last week's");
  // Tells the program that a rename over this name would part it from its other names.
  EXPECT_TRUE(disk.KindOfOpen(*handle).value().more_names);
  // Four bytes over the first four: "last week's" becomes "this week's". The rest stays because
  // nothing was truncated.
  ASSERT_TRUE(disk.Write(*handle, AsBytes("this")).ok());
  EXPECT_EQ(disk.Content("node2/varn.asc"), "this week's");
  EXPECT_TRUE(disk.Close(*handle).ok());

  // Another user's name in the sticky directory stays where it is.
  auto temporary = disk.Open("bbs\\varn.$as", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(temporary.ok());
  EXPECT_TRUE(disk.Close(*temporary).ok());
  // The file being renamed is this user's own; it is the owner of the target that decides.
  EXPECT_EQ(CauseText(disk.Rename("bbs\\varn.$as", "bbs\\theirs.asc")), "Operation not permitted");
  EXPECT_EQ(disk.Remove("bbs\\theirs.asc").error(), kAccessDenied);
  EXPECT_EQ(disk.Content("bbs/theirs.asc"), "theirs");
  // The same temporary can be renamed over a file of this user, so the refusal above left it in
  // place.
  EXPECT_TRUE(disk.Rename("bbs\\varn.$as", "bbs\\varn.asc").ok());
  EXPECT_EQ(disk.Content("node2/varn.asc"), "this week's") << "the second name keeps the old file";

  // A link of another user is not followed, nor is anything but a file
  // written in place.
  disk.SetKind("bbs/theirs.asc", {FileType::kRegular, true});
  // The cause is compared, not just the number, since several refusals share the number
  // kAccessDenied.
  EXPECT_EQ(disk.Open("bbs\\theirs.asc", OpenMode::kWriteInPlace).cause(), Cause::kLinkOfAnotherUser);
  disk.AddFile("bbs/pipe.asc", "");
  disk.SetKind("bbs/pipe.asc", {FileType::kFifo, false});
  EXPECT_EQ(disk.Open("bbs\\pipe.asc", OpenMode::kWriteInPlace).cause(), Cause::kNotPlainFile);

  // Set through the name that still belongs to the old file, to see attributes survive a crash
  // together with content and owner.
  disk.SetAttribute("node2/varn.asc", "user.comment", "shown at logon");
  MemoryDisk image = disk.Crash({CrashPlan::Keep::kAll});
  EXPECT_EQ(image.Content("node2/varn.asc"), "this week's");
  EXPECT_EQ(image.Attributes("node2/varn.asc").at("user.comment"), "shown at logon");
  EXPECT_TRUE(image.OwnedByAnotherUser("bbs/theirs.asc"));
  // Both halves of the rule have to survive for this answer: the owner of the file and the sticky
  // mark of its directory.
  EXPECT_FALSE(image.MayReplace("bbs\\theirs.asc").value());
}

// As on the host: a plain file is read through its own name only, and an
// open file tells when its last name is gone.
TEST(MemoryDiskNames, PlainFilesAndRemovedNames) {
  // First the kinds of names that kReadPlain refuses, then the removed flag of an open file
  // through a rename and a removal.
  MemoryDisk disk;
  disk.AddFile("data/bbslist.jnl", "journal");
  // A link is refused even if it leads to a regular file, and a dangling one gives kAccessDenied,
  // not kFileNotFound, because the name itself exists.
  for (const auto& [name, kind] :
       std::vector<std::pair<std::string, FileKind>>{{"data/link.jnl", {FileType::kRegular, true}},
                                                     {"data/pipe.jnl", {FileType::kFifo, false}},
                                                     {"data/null.jnl", {FileType::kCharacterDevice, true}},
                                                     {"data/dangling.jnl", {FileType::kMissing, true}}}) {
    disk.AddFile(name, "");
    disk.SetKind(name, kind);
    EXPECT_EQ(disk.Open(name, OpenMode::kReadPlain).error(), kAccessDenied) << name;
  }
  disk.AddDirectory("data/dir.jnl");
  EXPECT_EQ(disk.Open("data\\dir.jnl", OpenMode::kReadPlain).error(), kAccessDenied);
  EXPECT_EQ(disk.Open("data\\missing.jnl", OpenMode::kReadPlain).error(), kFileNotFound);
  auto journal = disk.Open("DATA\\BBSLIST.JNL", OpenMode::kReadPlain);
  ASSERT_TRUE(journal.ok());
  // The flag asks whether the file has a name left, not whether the name used to open it is still
  // there. It stays false after the rename and turns true with the removal.
  EXPECT_FALSE(disk.KindOfOpen(*journal).value().removed);
  ASSERT_TRUE(disk.Rename("data\\bbslist.jnl", "data\\badjourn.jnl").ok());
  EXPECT_FALSE(disk.KindOfOpen(*journal).value().removed);
  ASSERT_TRUE(disk.Remove("data\\badjourn.jnl").ok());
  EXPECT_TRUE(disk.KindOfOpen(*journal).value().removed);
  EXPECT_TRUE(disk.Close(*journal).ok());
}

// The records are about files and the spelling given to Open, so a caller can check which names a
// run asked for.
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
  // Offset 7 is the end of "records", so the two writes extend it to "records+1+2".
  ASSERT_TRUE(disk.Seek(*list, 7).ok());
  ASSERT_TRUE(disk.Write(*list, AsBytes("+1")).ok());
  // A second write through the same handle must not add the file to the record again.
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

  // In the order of opening. The same file opened under two spellings is there twice, the file
  // that was only created is missing, and so is the empty name.
  EXPECT_EQ(disk.files_read(),
            (std::vector<std::string>{"darudazo.cfg", "data\\bbslist.bbs", "DARUDAZO.CFG"}));
  EXPECT_EQ(disk.files_written(), (std::vector<std::string>{"data\\bbslist.bbs", "Varn.Ans"}));
  EXPECT_EQ(disk.Content("DATA/BBSLIST.BBS"), "records+1+2");
  EXPECT_EQ(disk.Content("varn.ans"), "\x1b[0m");
  EXPECT_EQ(disk.standard_output(), "shown");
  // Each handle was closed above, including that of the standard output, which counts like the
  // others.
  EXPECT_EQ(disk.open_count(), 0u);
}

// Shared locks of two handles stand side by side; an exclusive one stands
// alone, and one held by another process keeps out either kind.
TEST(MemoryDiskLocks, SharedLocksStandSideBySide) {
  // The locks belong to handles, not to the process: three handles of one disk compete for the
  // same file.
  MemoryDisk disk;
  disk.AddFile("list.bbs", "records");
  auto first = disk.Open("list.bbs", OpenMode::kRead);
  auto second = disk.Open("LIST.BBS", OpenMode::kRead);
  auto writer = disk.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(first.ok() && second.ok() && writer.ok());
  EXPECT_TRUE(disk.Lock(*first, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_TRUE(disk.Lock(*second, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_FALSE(disk.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  // The shared locks are held by handles of this same program, which could not release them while
  // it waits. The wait is therefore refused with the host's cause for a deadlock.
  EXPECT_EQ(disk.Lock(*writer, LockMode::kExclusive, LockWait::kWait).cause(), HostCause(EDEADLK));
  // Closing a handle gives up its lock; there is no separate unlocking here.
  ASSERT_TRUE(disk.Close(*first).ok());
  ASSERT_TRUE(disk.Close(*second).ok());
  EXPECT_TRUE(disk.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  ASSERT_TRUE(disk.Close(*writer).ok());

  disk.HoldLockElsewhere("list.bbs", 4711);
  auto reader = disk.Open("list.bbs", OpenMode::kRead);
  ASSERT_TRUE(reader.ok());
  // A shared lock is refused too, as the lock held elsewhere keeps out either kind. Waiting for it
  // succeeds below, since that holder lets go.
  EXPECT_FALSE(disk.Lock(*reader, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_TRUE(disk.Lock(*reader, LockMode::kShared, LockWait::kWait).value());
  EXPECT_TRUE(disk.Close(*reader).ok());
}

// What CheckNameChange answers is what a removal of a file meets in its
// directory.
TEST(MemoryDiskNames, CheckNameChangeAnswersWhatARemovalGets) {
  // Each directory stands for one rule: open to changes, closed to them, and sticky with a file of
  // each owner. A missing directory and the empty name are added in the list of names.
  MemoryDisk disk;
  disk.AddFile("open/list.jnl", "x");
  disk.AddFile("closed/list.jnl", "x");
  disk.DenyCreatingIn("closed");
  disk.AddFile("sticky/list.jnl", "x");
  disk.MakeSticky("sticky");
  disk.GiveToAnotherUser("sticky/list.jnl");
  disk.AddFile("sticky/mine.jnl", "x");
  for (const char* name : {"open\\list.jnl", "closed\\list.jnl", "sticky\\list.jnl", "sticky\\mine.jnl",
                           "nodir\\list.jnl", ""}) {
    SCOPED_TRACE(name);
    // Asked before the removal, which would otherwise change what the question is about.
    const Status checked = disk.CheckNameChange(name);
    const Status removed = disk.Remove(name);
    EXPECT_EQ(checked.error(), removed.error());
    // The cause is compared as well, so that a refusal by a closed directory and one by a sticky
    // directory cannot pass for each other.
    EXPECT_EQ(checked.cause(), removed.cause());
  }
}

}  // namespace
}  // namespace platform
