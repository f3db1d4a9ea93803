/*
 * Runs RealDisk against a real host directory: DOS-style paths with backslashes and any letter
 * case go in, and handles, bytes or DOS error numbers come out. Each fixture test gets its own
 * temporary directory and a disk rooted there. Most files are laid down and checked with helpers
 * that take host paths and bypass the disk, so both sides of an operation are seen. Later tests
 * swap the standard descriptors, fork a child or send signals to their own thread; small guard
 * objects put that state back before the expectations that follow depend on it.
 */
#include "platform/real_disk.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A new OpenMode has to be added here by hand, or the tests that loop over these lists will pass
// it by.
const std::vector<OpenMode> kAllModes = {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreateNewReadWrite,
                                         OpenMode::kCreateWrite};
// Leaves out kRead, for rules that bind writers alone, such as the read-only attribute.
const std::vector<OpenMode> kWritingModes = {OpenMode::kReadWrite, OpenMode::kCreateNewReadWrite,
                                             OpenMode::kCreateWrite};

// Goes into SCOPED_TRACE texts, so that a failure inside a loop over modes tells which mode it
// was.
std::string ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "read";
    case OpenMode::kReadWrite:
      return "read-write";
    case OpenMode::kCreateNewReadWrite:
      return "create new read-write";
    case OpenMode::kCreateWrite:
      return "create write";
  }
  // Reached only by a value with no case above. Without a default label, compilers can warn when a
  // new mode is not handled.
  return "?";
}

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, so only a sorted list can be compared
  // with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

// Helpers that return a value use EXPECT and go on, because the fatal ASSERT macros work only in
// functions returning void.
class RealDiskTest : public testing::Test {
 protected:
  // The whole content of `path` read through the disk.
  std::string ReadThroughDisk(const std::string& path) {
    auto handle = disk_.Open(path, OpenMode::kRead);
    EXPECT_TRUE(handle.ok()) << path << ": error " << handle.error();
    if (!handle.ok()) {
      // A marker rather than an empty string, so that a failed open is not mistaken for an empty
      // file.
      return "<not opened>";
    }
    std::string content;
    // The small buffer makes longer files take several reads: 100 bytes need at least two. A read
    // of zero bytes marks the end of the file and ends the loop.
    std::byte buffer[64];
    while (true) {
      auto n = disk_.Read(*handle, buffer);
      EXPECT_TRUE(n.ok());
      if (!n.ok() || *n == 0) {
        break;
      }
      content.append(reinterpret_cast<const char*>(buffer), *n);
    }
    EXPECT_TRUE(disk_.Close(*handle).ok());
    return content;
  }

  // A failed ASSERT returns from this helper only, not from the calling test, so callers check the
  // resulting file themselves.
  void WriteThroughDisk(const std::string& path, OpenMode mode, const std::string& content) {
    auto handle = disk_.Open(path, mode);
    ASSERT_TRUE(handle.ok()) << path << ": error " << handle.error();
    auto written = disk_.Write(*handle, AsBytes(content));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, content.size());
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }

  // Meant for opens that should fail. A handle given after all is closed again, but a creating
  // mode may by then have made or emptied a file, so several callers also check contents and
  // directory listings.
  ErrorNumber OpenError(const std::string& path, OpenMode mode) {
    auto handle = disk_.Open(path, mode);
    if (handle.ok()) {
      (void)disk_.Close(*handle);
    }
    return handle.error();
  }

  // Must stay declared before disk_, whose initializer reads its path. Destruction runs the other
  // way round, so the disk goes while the directory object still exists.
  testing_support::TempDir temp_;
  RealDisk disk_{temp_.path()};
};

TEST_F(RealDiskTest, BackslashesAreReadAsSlashes) {
  WriteFile(temp_ / "data" / "sub" / "file.txt", "content");
  EXPECT_EQ(ReadThroughDisk("data\\sub\\file.txt"), "content");
  EXPECT_EQ(ReadThroughDisk("data/sub\\file.txt"), "content");
  // An absolute host path may carry on with backslashes: the slashes up to data and the DOS
  // separators after it work in one string.
  EXPECT_EQ(ReadThroughDisk((temp_.path() / "data").string() + "\\sub\\file.txt"), "content");
}

TEST_F(RealDiskTest, LookupIgnoresLetterCaseOfEveryComponent) {
  struct CaseLookup {
    std::string on_disk;
    std::string asked_for;
  };
  const std::vector<CaseLookup> cases = {
      {"DATA/BBSLIST.BBS", "data\\bbslist.bbs"},
      {"data/bbslist.bbs", "DATA\\BBSLIST.BBS"},
      {"Varn/Sub/Config.Bbs", "vARN\\sUB\\cONFIG.bBS"},
      {"NODES/NODELIST.365", "nodes\\nodelist.365"},
      {"UPPER.CFG", "upper.cfg"},
  };
  for (const CaseLookup& test : cases) {
    SCOPED_TRACE(test.asked_for);
    // A directory per case keeps the cases apart. In a shared one, the second case would ask for
    // DATA\BBSLIST.BBS and find the first case's file as an exact match.
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / test.on_disk, "found " + test.on_disk);
    auto handle = disk.Open(test.asked_for, OpenMode::kReadWrite);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    std::byte buffer[64];
    auto n = disk.Read(*handle, buffer);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), *n), "found " + test.on_disk);
    EXPECT_TRUE(disk.Close(*handle).ok());
  }
}

TEST_F(RealDiskTest, ExactNameWinsThenFirstVariantInByteOrder) {
  // Upper-case letters sort before lower-case ones.
  WriteFile(temp_ / "dir" / "file.txt", "lower");
  WriteFile(temp_ / "dir" / "FILE.TXT", "upper");
  WriteFile(temp_ / "dir" / "File.txt", "mixed");
  WriteFile(temp_ / "DIR" / "file.txt", "in DIR");
  WriteFile(temp_ / "Dir" / "file.txt", "in Dir");

  EXPECT_EQ(ReadThroughDisk("dir\\file.txt"), "lower");
  EXPECT_EQ(ReadThroughDisk("dir\\File.txt"), "mixed");
  EXPECT_EQ(ReadThroughDisk("dir\\FILE.txt"), "upper");   // no exact match: FILE.TXT < File.txt < file.txt
  EXPECT_EQ(ReadThroughDisk("dIR\\file.txt"), "in DIR");  // DIR < Dir < dir
  // The directory is settled before the file name. DIR sorts first and is taken, and its only file
  // is file.txt, although dir holds a FILE.TXT that sorts earlier.
  EXPECT_EQ(disk_.HostPath("dIR\\fILE.TXT"), (temp_.path() / "DIR" / "file.txt").string());
}

TEST_F(RealDiskTest, CreateReusesCaseVariantOfFileAndDirectory) {
  // The old text is longer than the new, so a missing truncation would show as leftover bytes
  // after "new".
  WriteFile(temp_ / "DATA" / "BBSLIST.BBS", "old content, longer than the new");
  auto handle = disk_.Open("data\\bbslist.bbs", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("new")).ok());
  EXPECT_TRUE(disk_.Close(*handle).ok());
  // One entry at each level proves that no data or bbslist.bbs was made beside the upper-case
  // names, which a case-sensitive host would allow.
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"DATA"});
  EXPECT_EQ(NamesIn(temp_ / "DATA"), std::vector<std::string>{"BBSLIST.BBS"});
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "BBSLIST.BBS"), "new");

  // A new file goes into the existing directory under its other case.
  for (OpenMode mode : {OpenMode::kCreateWrite, OpenMode::kCreateNewReadWrite}) {
    SCOPED_TRACE(ModeName(mode));
    // Each mode gets a name not yet taken, because kCreateNewReadWrite refuses an existing file.
    const std::string name = mode == OpenMode::kCreateWrite ? "varn.ans" : "new.bbs";
    handle = disk_.Open("data\\" + name, mode);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    EXPECT_TRUE(disk_.Close(*handle).ok());
    EXPECT_TRUE(fs::exists(temp_ / "DATA" / name));
  }
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"DATA"});
}

// A record file is created only where no file of its name is: one that
// another process created since it was found missing, under any letter
// case, is never emptied.
TEST_F(RealDiskTest, CreatingANewFileLeavesATakenNameAlone) {
  WriteFile(temp_ / "DATA" / "BBSLIST.BBS", "records of another run");
  // The second spelling is the harder one. On a case-sensitive host an exclusive create of
  // bbslist.bbs would succeed beside BBSLIST.BBS, so the disk has to notice the variant itself.
  for (const std::string name : {"DATA\\BBSLIST.BBS", "data\\bbslist.bbs"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenError(name, OpenMode::kCreateNewReadWrite), kFileExists);
  }
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "BBSLIST.BBS"), "records of another run");
  EXPECT_EQ(NamesIn(temp_ / "DATA"), std::vector<std::string>{"BBSLIST.BBS"});
}

// The tests run as root here, whom the host would let write anything: the
// read-only attribute must hold on its own.
TEST_F(RealDiskTest, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  WriteFile(temp_ / "CONFIG.BBS", "keep this");
  fs::permissions(temp_ / "CONFIG.BBS", fs::perms(0444));
  for (const std::string& name : {std::string("CONFIG.BBS"), std::string("config.bbs")}) {
    for (OpenMode mode : kWritingModes) {
      SCOPED_TRACE(name + ", " + ModeName(mode) + (geteuid() == 0 ? ", as root" : ""));
      // Being read-only outranks being taken: kCreateNewReadWrite gives kAccessDenied here, while
      // the existing file in the previous test gives kFileExists.
      EXPECT_EQ(OpenError(name, mode), kAccessDenied);
    }
  }
  EXPECT_EQ(ReadThroughDisk("config.bbs"), "keep this");
  EXPECT_EQ(ReadFile(temp_ / "CONFIG.BBS"), "keep this");
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"CONFIG.BBS"});
}

TEST_F(RealDiskTest, AnyWriteBitMakesTheFileWritable) {
  for (auto mode : {0644, 0200, 0020, 0002}) {
    // to_string prints decimal, so octal 0644 appears in the trace as 420, 0200 as 128 and 0020 as
    // 16.
    SCOPED_TRACE("mode " + std::to_string(mode));
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / "list.bbs", "x");
    fs::permissions(temp / "list.bbs", fs::perms(mode));
    // The file belongs to the user running the test, so the host looks at the owner bit alone.
    // Modes 0020 and 0002 can therefore be tried only as root.
    if (geteuid() != 0 && (mode & 0200) == 0) {
      continue;  // the host itself refuses others
    }
    auto handle = disk.Open("list.bbs", OpenMode::kReadWrite);
    EXPECT_TRUE(handle.ok()) << "error " << handle.error();
    if (handle.ok()) {
      EXPECT_TRUE(disk.Close(*handle).ok());
    }
  }
}

TEST_F(RealDiskTest, DirectoryCannotBeOpenedAsFile) {
  fs::create_directories(temp_ / "Sub" / "deeper");
  // Covers the exact name, a case variant, a nested directory, a trailing separator and the disk's
  // own directory.
  for (const std::string& name : {std::string("Sub"), std::string("sub"), std::string("sub\\DEEPER"),
                                  std::string("Sub\\"), std::string(".")}) {
    for (OpenMode mode : kAllModes) {
      SCOPED_TRACE(name + ", " + ModeName(mode));
      // Even kRead must fail, although a plain host open for reading succeeds on a directory.
      EXPECT_EQ(OpenError(name, mode), kAccessDenied);
    }
  }
  EXPECT_TRUE(fs::is_directory(temp_ / "Sub" / "deeper"));
}

TEST_F(RealDiskTest, ErrorNumbersOfFailedOpens) {
  WriteFile(temp_ / "data" / "present.txt", "here");
  WriteFile(temp_ / "abc", "abc content");
  struct OpenCase {
    std::string path;
    // Lists only the modes in which the error applies. For a missing file in an existing directory
    // the creating modes are left out, since they would create it.
    std::vector<OpenMode> modes;
    ErrorNumber expected;
  };
  // Strings with a NUL need an explicit length, as the constructor from a plain literal stops at
  // the first NUL. For the last one, data, NUL, backslash and present.txt make 4 + 1 + 1 + 11 =
  // 17.
  const std::vector<OpenCase> cases = {
      {"data\\missing.txt", {OpenMode::kRead, OpenMode::kReadWrite}, kFileNotFound},
      {"missing.txt", {OpenMode::kRead, OpenMode::kReadWrite}, kFileNotFound},
      {"nodir\\file.txt", kAllModes, kPathNotFound},
      {"nodir\\deeper\\file.txt", kAllModes, kPathNotFound},
      {"data\\nodir\\file.txt", kAllModes, kPathNotFound},
      {"data\\present.txt\\file.txt", kAllModes, kPathNotFound},
      // A NUL ends no name: the file "abc" must not be found or emptied.
      {std::string("abc\0def", 7), kAllModes, kFileNotFound},
      {std::string("abc\0", 4), kAllModes, kFileNotFound},
      {std::string("data\0\\present.txt", 17), kAllModes, kFileNotFound},
  };
  for (const OpenCase& test : cases) {
    for (OpenMode mode : test.modes) {
      std::string shown = test.path;
      // Changes the trace text only; the path given to the disk keeps its NULs.
      std::replace(shown.begin(), shown.end(), '\0', '@');
      SCOPED_TRACE(shown + ", " + ModeName(mode));
      EXPECT_EQ(OpenError(test.path, mode), test.expected);
    }
  }
  // An open can return the right error and still have emptied or created something on the way, so
  // contents and names are compared after all cases have run.
  EXPECT_EQ(ReadFile(temp_ / "abc"), "abc content");
  EXPECT_EQ(ReadFile(temp_ / "data" / "present.txt"), "here");
  EXPECT_EQ(NamesIn(temp_.path()), (std::vector<std::string>{"abc", "data"}));
}

TEST_F(RealDiskTest, LongPathsAreUsedWhole) {
  std::string dos_path;
  fs::path host_path = temp_.path();
  for (int i = 0; i < 6; ++i) {
    std::string component = "directory_number_" + std::to_string(i);
    dos_path += component + "\\";
    host_path /= component;
  }
  dos_path += "bbslist.bbs";
  // Each component with its backslash has 19 characters, so six of them and the 11 of bbslist.bbs
  // make 125.
  ASSERT_GT(dos_path.size(), 79u);
  WriteFile(host_path / "bbslist.bbs", "deep");
  EXPECT_EQ(ReadThroughDisk(dos_path), "deep");
  WriteThroughDisk(dos_path + ".new", OpenMode::kCreateWrite, "new");
  EXPECT_EQ(ReadFile(host_path / "bbslist.bbs.new"), "new");
}

TEST_F(RealDiskTest, TooManyOpenFilesIsError4) {
  WriteFile(temp_ / "list.bbs", "x");
  // Whatever stdio still holds would otherwise be copied into the child by fork and could be
  // printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  // The limit is lowered in a child so that the test process keeps its own. The child leaves
  // through _exit on each path, which skips the fixture's destructors and the rest of the test
  // run.
  if (child == 0) {
    // Only in the child: open until the lowered limit is reached.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(200);
    }
    // The handles are left open on purpose of the count: 64 attempts against a limit of 32 must
    // meet a refusal, however many descriptors were open before. Alternating modes lets either
    // kind of open be the one refused.
    for (int i = 0; i < 64; ++i) {
      auto handle = disk_.Open("list.bbs", i % 2 == 0 ? OpenMode::kRead : OpenMode::kReadWrite);
      if (!handle.ok()) {
        _exit(handle.error());
      }
    }
    // The DOS error number travels back as the exit status, so 200 for a failed setup and 201 for
    // a limit never met are kept apart from it.
    _exit(201);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kTooManyOpenFiles);
}

// Puts a pipe or a file in the place of a standard descriptor for the life
// of the object.
class StandardDescriptorSwap {
 public:
  // Takes a duplicate of the original before dup2 replaces it. The flush sends buffered output to
  // the old target, not to the replacement. The replacement descriptor stays the caller's to
  // close.
  StandardDescriptorSwap(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
    std::fflush(nullptr);
    dup2(replacement, standard_);
  }
  ~StandardDescriptorSwap() {
    // dup2 also works when the standard descriptor was closed meanwhile, so the original comes
    // back either way. The duplicate is closed afterwards to avoid a leak.
    dup2(saved_, standard_);
    close(saved_);
  }
  StandardDescriptorSwap(const StandardDescriptorSwap&) = delete;
  StandardDescriptorSwap& operator=(const StandardDescriptorSwap&) = delete;

 private:
  int standard_;
  int saved_;
};

// F_GETFD changes nothing and fails on a number that is not open.
bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(RealDiskTest, EmptyPathIsStandardInputAndStandardOutput) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "typed in", 8), 8);
  // The eight bytes wait in the pipe. With the write end closed, a reader gets them and then the
  // end of input instead of blocking.
  close(input[1]);
  const fs::path output_file = temp_ / "stdout.txt";
  int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(output, 0);

  // Results are collected here and checked after the swaps have ended, because a failure printed
  // during them would go into output_file.
  std::string read_back;
  bool input_open_after_close = false;
  bool output_open_after_close = false;
  Status output_close;
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, input[0]);
    StandardDescriptorSwap swap_output(STDOUT_FILENO, output);
    auto reading = disk_.Open("", OpenMode::kRead);
    auto writing = disk_.Open("", OpenMode::kCreateWrite);
    if (reading.ok()) {
      std::byte buffer[32];
      auto n = disk_.Read(*reading, buffer);
      if (n.ok()) {
        read_back.assign(reinterpret_cast<const char*>(buffer), *n);
      }
      (void)disk_.Close(*reading);
    }
    if (writing.ok()) {
      (void)disk_.Write(*writing, AsBytes("\xC4 untranslated\r\n"));
      output_close = disk_.Close(*writing);
    }
    // Closing the handle must not close the standard descriptor itself. This has to be asked
    // inside the scope, since the swap's destructor would open it again.
    input_open_after_close = DescriptorIsOpen(STDIN_FILENO);
    output_open_after_close = DescriptorIsOpen(STDOUT_FILENO);
  }
  close(input[0]);
  close(output);
  EXPECT_EQ(read_back, "typed in");
  EXPECT_TRUE(output_close.ok());
  EXPECT_EQ(ReadFile(output_file), "\xC4 untranslated\r\n");
  EXPECT_TRUE(input_open_after_close);
  EXPECT_TRUE(output_open_after_close);
}

TEST_F(RealDiskTest, FullDiskGivesShortWrite) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  // Record files write through: the write itself comes back short.
  auto handle = disk_.Open("\\dev\\full", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  auto written = disk_.Write(*handle, AsBytes("a record"));
  ASSERT_TRUE(written.ok()) << "error " << written.error();
  // The full device shows as a count below the eight bytes asked for, not as an error from Write.
  EXPECT_LT(*written, 8u);
  EXPECT_TRUE(disk_.Close(*handle).ok());

  // A text file is written behind its buffer: the full disk shows when the
  // buffer goes out, at the latest at the close.
  handle = disk_.Open("\\dev\\full", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  written = disk_.Write(*handle, AsBytes("a line\r\n"));
  ASSERT_TRUE(written.ok()) << "error " << written.error();
  // Write accepted these bytes into the buffer, so Close is the last place where their loss can be
  // reported.
  EXPECT_EQ(disk_.Close(*handle).error(), kDiskWriteError);
}

TEST_F(RealDiskTest, TextFileBytesReachTheHostAtCloseOrWhenTheDiskGoes) {
  auto handle = disk_.Open("list.asc", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("first\r\n")).ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("second")).ok());
  ASSERT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(ReadFile(temp_ / "list.asc"), "first\r\nsecond");

  // A file left open, as a stopped run leaves its display lists, still gets
  // everything written to it.
  {
    // This disk is destroyed at the end of the scope with the handle still open, so its
    // destruction has to deliver the bytes.
    RealDisk disk(temp_.path());
    auto open = disk.Open("open.asc", OpenMode::kCreateWrite);
    ASSERT_TRUE(open.ok());
    // 204800 bytes followed by three more show that both a large write and a short tail arrive,
    // and in order.
    std::string many(200 * 1024, 'x');
    ASSERT_TRUE(disk.Write(*open, AsBytes(many)).ok());
    ASSERT_TRUE(disk.Write(*open, AsBytes("end")).ok());
  }
  EXPECT_EQ(ReadFile(temp_ / "open.asc"), std::string(200 * 1024, 'x') + "end");
}

TEST_F(RealDiskTest, OperationsOnUnknownHandlesGive103) {
  WriteFile(temp_ / "file.txt", "x");
  auto handle = disk_.Open("file.txt", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk_.Close(*handle).ok());
  // One handle was valid until its Close, the other is a number this test was never given. Both
  // must be refused by every operation below, including a second Close.
  for (FileHandle stale : {*handle, FileHandle{9999}}) {
    SCOPED_TRACE("handle " + std::to_string(stale));
    std::byte buffer[4];
    EXPECT_EQ(disk_.Read(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Write(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Seek(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Size(stale).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Truncate(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Append(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Lock(stale, LockWait::kNoWait).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Sync(stale).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Close(stale).error(), kFileNotOpen);
  }
}

// Appending sets the host's append mode; a positioned write after it still
// goes to its own place.
TEST_F(RealDiskTest, AppendGoesToTheEndAndPositionedWritesStayPositioned) {
  WriteFile(temp_ / "list.bbs", "abc");
  auto handle = disk_.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  // Position 1 is neither the old end nor the new one, so an append that used the handle's
  // position would be seen.
  ASSERT_TRUE(disk_.Seek(*handle, 1).ok());
  WriteFile(temp_ / "list.bbs", "abcdef");  // someone else made it longer
  // The end is the one at the time of the call: XY lands at offset 6, after abcdef, not at 3,
  // where the file ended when it was opened.
  auto written = disk_.Append(*handle, AsBytes("XY"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(ReadFile(temp_ / "list.bbs"), "abcdefXY");
  ASSERT_TRUE(disk_.Seek(*handle, 0).ok());
  // With the append mode still in force this Z would go to the end. It has to replace the a at
  // offset 0, and the next append must again find the end, giving ZbcdefXY!.
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("Z")).ok());
  ASSERT_TRUE(disk_.Append(*handle, AsBytes("!")).ok());
  EXPECT_TRUE(disk_.Sync(*handle).ok());
  EXPECT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(ReadFile(temp_ / "list.bbs"), "ZbcdefXY!");
}

TEST_F(RealDiskTest, SameFileHoweverItIsSpelled) {
  WriteFile(temp_ / "DATA" / "BBSLIST.BBS", "records");
  WriteFile(temp_ / "DATA" / "config.bbs", "config");
  fs::create_hard_link(temp_ / "DATA" / "BBSLIST.BBS", temp_ / "linked.bbs");
  fs::create_symlink(temp_ / "DATA" / "BBSLIST.BBS", temp_ / "symlink.bbs");
  struct Pair {
    std::string path;
    std::string other;
    bool same;
  };
  // Identity belongs to the file found, not to its path, so case variants, dot components, a hard
  // link, a symbolic link and an absolute path all match. A missing file is not even the same as
  // itself. The NUL case counts 16 characters, the NUL and an x, hence 18, and must not be cut
  // down to the valid name.
  const std::vector<Pair> pairs = {
      {"DATA\\BBSLIST.BBS", "data\\bbslist.bbs", true},
      {"data\\bbslist.bbs", ".\\Data\\..\\data\\BbsList.Bbs", true},
      {"data\\bbslist.bbs", "linked.bbs", true},
      {"SYMLINK.BBS", "data\\bbslist.bbs", true},
      {temp_.path().string() + "/data/bbslist.bbs", "data\\bbslist.bbs", true},
      {"data\\bbslist.bbs", "data\\config.bbs", false},
      {"data\\varn.ans", "data\\varn.ans", false},  // missing
      {"", "data\\bbslist.bbs", false},             // the standard streams
      {"data\\bbslist.bbs", "", false},
      {std::string("data\\bbslist.bbs\0x", 18), "data\\bbslist.bbs", false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.path + " / " + pair.other);
    auto same = disk_.SameFile(pair.path, pair.other);
    // Missing files, empty paths and a NUL in a name are answered with false, not reported as
    // errors.
    ASSERT_TRUE(same.ok()) << "error " << same.error();
    EXPECT_EQ(*same, pair.same);
  }
}

TEST_F(RealDiskTest, SyncPutsFilesOnDiskAndPassesOverStreams) {
  WriteFile(temp_ / "list.bbs", "abc");
  auto file = disk_.Open("list.bbs", OpenMode::kReadWrite);
  auto text = disk_.Open("list.asc", OpenMode::kCreateWrite);
  ASSERT_TRUE(file.ok() && text.ok());
  ASSERT_TRUE(disk_.Write(*text, AsBytes("held behind a buffer")).ok());
  EXPECT_TRUE(disk_.Sync(*file).ok());
  EXPECT_TRUE(disk_.Sync(*text).ok());
  // Read before Close, so only Sync can have brought the buffered text to the host.
  EXPECT_EQ(ReadFile(temp_ / "list.asc"), "held behind a buffer");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardDescriptorSwap swap_output(STDOUT_FILENO, ends[1]);
    auto standard_output = disk_.Open("", OpenMode::kCreateWrite);
    ASSERT_TRUE(standard_output.ok());
    // A pipe cannot be synchronized to a disk and the host refuses to try, yet Sync has to count
    // that as success.
    EXPECT_TRUE(disk_.Sync(*standard_output).ok());
    EXPECT_TRUE(disk_.Close(*standard_output).ok());
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_TRUE(disk_.Close(*file).ok());
  EXPECT_TRUE(disk_.Close(*text).ok());
}

// A FIFO has no positions: it is read in sequence like the standard input.
TEST_F(RealDiskTest, FifoIsReadInSequence) {
  const fs::path fifo = temp_ / "NODELIST.FIFO";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs a thread of its
  // own.
  std::thread writer([&fifo] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) {
      return;
    }
    const std::string text = "first part, second part";
    // The 23 characters go out as 12 and then 11, so the reader may see them in one piece or in
    // two.
    for (std::size_t at = 0; at < text.size(); at += 12) {
      if (write(fd, text.data() + at, std::min<std::size_t>(12, text.size() - at)) < 0) {
        break;
      }
    }
    close(fd);
  });
  // The read loop ends when the writer closes its end. It must run before the join, or both
  // threads would wait for each other.
  std::string read_back = ReadThroughDisk("nodelist.fifo");
  writer.join();
  EXPECT_EQ(read_back, "first part, second part");
}

// Sends `signal` to the calling thread again and again from a thread of its
// own, until it is destroyed: whether the signal comes before the call blocks
// or while it waits, the call must end.
class SignalSender {
 public:
  explicit SignalSender(int signal)
      : thread_([this, signal, target = pthread_self()] {
          for (int i = 0; i < 200 && !done_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(target, signal);
          }
        }) {}
  ~SignalSender() {
    // After the join no further signal can arrive, so a TakeStopSignal that follows leaves nothing
    // behind for the next part.
    done_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialized before the new thread reads it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_F(RealDiskTest, StopSignalEndsABlockedReadOpenAndLockWait) {
  testing_support::CaughtStopSignals caught;
  // A pipe whose writer stays silent, as a nodelist on an idle standard input.
  int ends[2];
  // The write end stays open without being used: if it were closed, the read would return the end
  // of input at once instead of waiting.
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, ends[0]);
    auto input = disk_.Open("", OpenMode::kRead);
    ASSERT_TRUE(input.ok());
    std::byte buffer[16];
    // Starts as a success, so the expected kInterrupted can only come from the Read.
    Result<std::size_t> read = std::size_t{0};
    {
      SignalSender sender(SIGTERM);
      read = disk_.Read(*input, buffer);
    }
    EXPECT_EQ(read.error(), kInterrupted);
    EXPECT_EQ(TakeStopSignal(), SIGTERM);
    EXPECT_TRUE(disk_.Close(*input).ok());
  }
  close(ends[0]);
  close(ends[1]);

  // A FIFO that nobody opens for writing.
  const fs::path fifo = temp_ / "silent.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  Result<FileHandle> opened = Result<FileHandle>::Error(kNoError);
  {
    SignalSender sender(SIGINT);
    opened = disk_.Open("silent.fifo", OpenMode::kRead);
  }
  EXPECT_EQ(opened.error(), kInterrupted);
  EXPECT_EQ(TakeStopSignal(), SIGINT);

  // A lock held by another opening of the file.
  WriteFile(temp_ / "list.bbs", "");
  auto holder = disk_.Open("list.bbs", OpenMode::kReadWrite);
  // Two openings in one process must conflict. Classic POSIX record locks belong to the process
  // and would let the second one through at once.
  auto waiter = disk_.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok() && waiter.ok());
  ASSERT_TRUE(disk_.Lock(*holder, LockWait::kNoWait).ok());
  Result<bool> locked = false;
  {
    SignalSender sender(SIGHUP);
    locked = disk_.Lock(*waiter, LockWait::kWait);
  }
  EXPECT_EQ(locked.error(), kInterrupted);
  // The call reports the interruption but leaves the signal noted, so it can still be taken here.
  EXPECT_EQ(TakeStopSignal(), SIGHUP);
  EXPECT_TRUE(disk_.Close(*holder).ok());
  EXPECT_TRUE(disk_.Close(*waiter).ok());
}

TEST(ErrorNumberFor, HostErrorsMapToDosNumbers) {
  testing_support::TempDir temp;
  struct Mapping {
    int host_errno;
    ErrorNumber expected;
  };
  // Several host errors share one DOS number, and ones without a close counterpart, such as EIO,
  // ELOOP and EINVAL, are expected as kAccessDenied.
  const std::vector<Mapping> mappings = {
      {ENOENT, kFileNotFound},     {ENOTDIR, kPathNotFound}, {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},  {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},      {EISDIR, kAccessDenied},  {EIO, kAccessDenied},
      {ELOOP, kAccessDenied},      {EBADF, kFileNotOpen},    {EINVAL, kAccessDenied},
      {EEXIST, kFileExists},
  };
  for (const Mapping& mapping : mappings) {
    SCOPED_TRACE(std::string("errno ") + std::to_string(mapping.host_errno));
    EXPECT_EQ(ErrorNumberFor(mapping.host_errno), mapping.expected);
  }
}

}  // namespace
}  // namespace platform
