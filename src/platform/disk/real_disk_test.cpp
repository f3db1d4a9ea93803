/*
 * Runs RealDisk against a real Linux file system: the tests build files, links, FIFOs, owners and
 * permissions with host calls, act on them through DOS-style paths, and compare the result with
 * what the host then shows. The fixture supplies a temporary directory and a disk rooted there,
 * while tests with many cases often build a directory and disk per case so that cases cannot
 * affect each other. Helper objects swap process-wide state, such as a standard descriptor or the
 * current directory, and put it back in their destructors. Checks that need another user, a
 * lowered limit or a foreign lock run in a forked child that reports through its exit code. The
 * later tests run CheckOpen and CheckNameChange beside the real operation on the same set-up and
 * compare the two answers.
 */
#include "platform/disk/real_disk.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "platform/testing/disk_test_support.h"
#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// MakeNameCases and OpenDisagreements both use the position in this list as part of a directory
// name, so they must walk the same list. A mode added to OpenMode is covered by the loops over
// modes once it stands here.
const std::vector<OpenMode> kAllModes = {OpenMode::kRead,
                                         OpenMode::kReadPlain,
                                         OpenMode::kReadWrite,
                                         OpenMode::kCreateNewReadWrite,
                                         OpenMode::kCreateWrite,
                                         OpenMode::kCreateNewWrite,
                                         OpenMode::kCreateTemporary,
                                         OpenMode::kWriteInPlace};
// The modes that a file without write bits must refuse, and that a closed standard output must
// fail to write in. It is kAllModes without kRead and kReadPlain.
const std::vector<OpenMode> kWritingModes = {OpenMode::kReadWrite,       OpenMode::kCreateNewReadWrite,
                                             OpenMode::kCreateWrite,     OpenMode::kCreateNewWrite,
                                             OpenMode::kCreateTemporary, OpenMode::kWriteInPlace};

// Names the mode in traces and in the lines that OpenDisagreements builds. The switch has no
// default, so a compiler that warns about unhandled enumerators can point out a mode that was
// added.
std::string ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "read";
    case OpenMode::kReadPlain:
      return "read a plain file";
    case OpenMode::kReadWrite:
      return "read-write";
    case OpenMode::kCreateNewReadWrite:
      return "create new read-write";
    case OpenMode::kCreateWrite:
      return "create write";
    case OpenMode::kCreateNewWrite:
      return "create new write";
    case OpenMode::kCreateTemporary:
      return "create a temporary";
    case OpenMode::kWriteInPlace:
      return "write in place";
  }
  // Reached for a value that matches no case; it also gives the function a return on that path.
  return "?";
}

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator returns entries in no set order, so the sort is what lets the tests
  // compare with a literal list. The order is by byte: "VARN.ANS" comes before "varn.ans".
  std::sort(names.begin(), names.end());
  return names;
}

// Googletest builds a new fixture object for each TEST_F, so neither files nor open handles carry
// over from one test to the next. The helpers open, act and close within one call; tests that need
// a handle to stay open use disk_ directly.
class RealDiskTest : public testing::Test {
 protected:
  // The whole content of `path` read through the disk.
  std::string ReadThroughDisk(const std::string& path, OpenMode mode = OpenMode::kRead) {
    auto handle = disk_.Open(path, mode);
    // The ASSERT macros return without a value and do not compile in a function that returns a
    // string, hence EXPECT here and a return of its own below.
    EXPECT_TRUE(handle.ok()) << path << ": error " << handle.error();
    if (!handle.ok()) {
      // A marker instead of an empty string, so that a caller which expects an empty file still
      // sees a mismatch.
      return "<not opened>";
    }
    std::string content;
    // Content longer than 64 bytes takes several rounds, and a short read does not end the loop:
    // only a count of 0 or an error does. That matters for a FIFO, where the bytes may arrive in
    // pieces.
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

  void WriteThroughDisk(const std::string& path, OpenMode mode, const std::string& content) {
    auto handle = disk_.Open(path, mode);
    // A failed ASSERT returns from this helper and not from the test that called it. The failure
    // is recorded, but the caller goes on with its next statement.
    ASSERT_TRUE(handle.ok()) << path << ": error " << handle.error();
    auto written = disk_.Write(*handle, AsBytes(content));
    ASSERT_TRUE(written.ok());
    // Write can succeed with a smaller count than it was given, so ok() alone does not show that
    // the whole content went out.
    EXPECT_EQ(*written, content.size());
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }

  // Opens for the error number alone. A handle that opens against expectation is closed again so
  // that it does not stay behind for later cases, but a file that the open created or emptied
  // stays so; for that reason several callers also look at the directory and the contents
  // afterwards.
  ErrorNumber OpenError(const std::string& path, OpenMode mode) {
    auto handle = disk_.Open(path, mode);
    if (handle.ok()) {
      (void)disk_.Close(*handle);
    }
    return handle.error();
  }

  // Must stay declared before disk_: members are initialised in the order of declaration, and
  // disk_ is built from temp_.path(). Destruction runs the other way, so the disk goes before its
  // directory.
  testing_support::TempDir temp_;
  RealDisk disk_{temp_.path()};
};

TEST_F(RealDiskTest, BackslashesAreReadAsSlashes) {
  WriteFile(temp_ / "data" / "sub" / "file.txt", "content");
  EXPECT_EQ(ReadThroughDisk("data\\sub\\file.txt"), "content");
  EXPECT_EQ(ReadThroughDisk("data/sub\\file.txt"), "content");
  // An absolute path that mixes both separators: the front part comes from the host with slashes,
  // the rest is spelled with backslashes.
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
    // A directory for each case, because the first two cases hold names that differ in letter case
    // alone. Together in one directory they would test which variant is chosen instead of whether
    // one is found.
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    // The content repeats the name on disk, so a lookup that lands on a different file shows in
    // the comparison below.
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

// The path is resolved component by component: an exact name is taken first, otherwise the first
// variant in byte order. The files below give each choice a different content, so the text that is
// read tells which file was reached.
TEST_F(RealDiskTest, ExactNameWinsThenFirstVariantInByteOrder) {
  // Upper-case letters sort before lower-case ones.
  WriteFile(temp_ / "dir" / "file.txt", "lower");
  // This needs a host file system that keeps letter cases apart. On one that folds them, the three
  // writes would land in a single file.
  WriteFile(temp_ / "dir" / "FILE.TXT", "upper");
  WriteFile(temp_ / "dir" / "File.txt", "mixed");
  WriteFile(temp_ / "DIR" / "file.txt", "in DIR");
  WriteFile(temp_ / "Dir" / "file.txt", "in Dir");

  EXPECT_EQ(ReadThroughDisk("dir\\file.txt"), "lower");
  EXPECT_EQ(ReadThroughDisk("dir\\File.txt"), "mixed");
  EXPECT_EQ(ReadThroughDisk("dir\\FILE.txt"), "upper");   // no exact match: FILE.TXT < File.txt < file.txt
  EXPECT_EQ(ReadThroughDisk("dIR\\file.txt"), "in DIR");  // DIR < Dir < dir
  // HostPath makes the same choice without opening the file. A component is settled before the
  // next one is looked at: dIR becomes DIR, and there fILE.TXT finds file.txt, although the
  // directory dir holds FILE.TXT, which sorts earlier.
  EXPECT_EQ(disk_.HostPath("dIR\\fILE.TXT"), (temp_.path() / "DIR" / "file.txt").string());
}

TEST_F(RealDiskTest, CreateReusesCaseVariantOfFileAndDirectory) {
  // The old text is longer than the new one so that emptying the file can be seen. Without it,
  // writing "new" over the first three bytes would leave "new content, longer than the new".
  WriteFile(temp_ / "DATA" / "BBSLIST.BBS", "old content, longer than the new");
  auto handle = disk_.Open("data\\bbslist.bbs", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("new")).ok());
  EXPECT_TRUE(disk_.Close(*handle).ok());
  // A creation that took the path literally would have made a second directory "data" beside DATA,
  // and a "bbslist.bbs" beside BBSLIST.BBS. The two listings rule that out.
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"DATA"});
  EXPECT_EQ(NamesIn(temp_ / "DATA"), std::vector<std::string>{"BBSLIST.BBS"});
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "BBSLIST.BBS"), "new");

  // A new file goes into the existing directory under its other case.
  for (OpenMode mode : {OpenMode::kCreateWrite, OpenMode::kCreateNewReadWrite}) {
    SCOPED_TRACE(ModeName(mode));
    // A name for each mode, because kCreateNewReadWrite needs a free one: varn.ans is already
    // there after the first round.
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
  // The second spelling is the harder one. To the host, bbslist.bbs is a free name beside
  // BBSLIST.BBS, so an exclusive creation by the host alone would not stop there; the disk has to
  // find the variant itself.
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
    // The create-new modes are in this list too. For a taken name they report kFileExists when the
    // file is writable, but for a file without write bits the refusal is kAccessDenied, as in the
    // other writing modes.
    for (OpenMode mode : kWritingModes) {
      SCOPED_TRACE(name + ", " + ModeName(mode) + (geteuid() == 0 ? ", as root" : ""));
      EXPECT_EQ(OpenError(name, mode), kAccessDenied);
    }
  }
  EXPECT_EQ(ReadThroughDisk("config.bbs"), "keep this");
  EXPECT_EQ(ReadFile(temp_ / "CONFIG.BBS"), "keep this");
  // Shows that no creating mode left a "config.bbs" beside the read-only file.
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"CONFIG.BBS"});
}

TEST_F(RealDiskTest, AnyWriteBitMakesTheFileWritable) {
  // One write bit is enough, whether it belongs to the owner, the group or others. The trace
  // prints the mode in decimal: 0644 shows as 420, 0020 as 16.
  for (auto mode : {0644, 0200, 0020, 0002}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / "list.bbs", "x");
    fs::permissions(temp / "list.bbs", fs::perms(mode));
    // For 0020 and 0002 only root goes on. The host judges an owner by the owner bits alone, and
    // these two modes have no write bit there.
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
  // Covers the exact name, other letter cases, a trailing backslash and the directory of the disk
  // itself. The creating modes must give kAccessDenied as well, not kFileExists.
  for (const std::string& name : {std::string("Sub"), std::string("sub"), std::string("sub\\DEEPER"),
                                  std::string("Sub\\"), std::string(".")}) {
    for (OpenMode mode : kAllModes) {
      SCOPED_TRACE(name + ", " + ModeName(mode));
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
    std::vector<OpenMode> modes;
    ErrorNumber expected;
  };
  // A missing last name gives kFileNotFound, while a missing component before it, or a file where
  // a directory should be, gives kPathNotFound. The missing files are tried in two modes that do
  // not create, since a creating mode would make them. The strings with a NUL carry their length
  // because the constructor would otherwise stop at the NUL: "abc", NUL and "def" make 7.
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
      // The NUL is replaced for display, so that the trace shows the whole name.
      std::string shown = test.path;
      std::replace(shown.begin(), shown.end(), '\0', '@');
      SCOPED_TRACE(shown + ", " + ModeName(mode));
      EXPECT_EQ(OpenError(test.path, mode), test.expected);
    }
  }
  // The NUL cases include modes that empty a file. Had a name been cut at the NUL, "abc" would
  // have lost its content here.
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
  // A component has 18 characters and its backslash makes 19, so six of them and "bbslist.bbs"
  // come to 6 * 19 + 11 = 125. The check keeps the test meaningful if the loop or the names are
  // shortened.
  ASSERT_GT(dos_path.size(), 79u);
  WriteFile(host_path / "bbslist.bbs", "deep");
  EXPECT_EQ(ReadThroughDisk(dos_path), "deep");
  // Creation has to use the whole path as well: the added suffix makes it 129 characters, and the
  // file must appear under that exact name.
  WriteThroughDisk(dos_path + ".new", OpenMode::kCreateWrite, "new");
  EXPECT_EQ(ReadFile(host_path / "bbslist.bbs.new"), "new");
}

TEST_F(RealDiskTest, TooManyOpenFilesIsError4) {
  WriteFile(temp_ / "list.bbs", "x");
  // A fork copies text that still waits in the stdio buffers. Flushing first leaves nothing that
  // could be written a second time from the child.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Only in the child: open until the lowered limit is reached.
    rlimit limit{};
    // The limit is lowered in the child because it holds for a whole process; the parent goes on
    // with its own. Only the soft limit changes.
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(200);
    }
    // The handles are left open on purpose. With a limit of 32, descriptor numbers stay below 32
    // and the standard ones take some of those, so an open has to fail well before the 64 rounds
    // are over. The two modes alternate so that either may meet the limit.
    for (int i = 0; i < 64; ++i) {
      auto handle = disk_.Open("list.bbs", i % 2 == 0 ? OpenMode::kRead : OpenMode::kReadWrite);
      if (!handle.ok()) {
        // The error number itself becomes the exit code, while 200 and 201 tell that the limit
        // could not be set or was not reached. _exit leaves without destructors or exit handlers,
        // so the child neither tears down the fixture that the parent still uses nor runs on into
        // other tests.
        _exit(handle.error());
      }
    }
    _exit(201);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kTooManyOpenFiles);
}

// Puts a pipe or a file in the place of a standard descriptor for the life
// of the object.
class StandardDescriptorSwap {
 public:
  // Keeps a duplicate of the real descriptor before the number is taken over. The replacement
  // stays the caller's: dup2 makes a second reference, and the caller still has to close its own.
  StandardDescriptorSwap(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
    // Text that stdio has not yet written belongs to the real stream. Without the flush it could
    // come out in the replacement and mix with the bytes a test compares.
    std::fflush(nullptr);
    dup2(replacement, standard_);
  }
  // dup2 closes what stands at the standard number and puts the saved stream back there in one
  // step; the duplicate is then no longer needed.
  ~StandardDescriptorSwap() {
    dup2(saved_, standard_);
    close(saved_);
  }
  // A copy would restore the stream twice and close saved_ twice, the second time perhaps on a
  // descriptor that has since been given to something else.
  StandardDescriptorSwap(const StandardDescriptorSwap&) = delete;
  StandardDescriptorSwap& operator=(const StandardDescriptorSwap&) = delete;

 private:
  int standard_;
  int saved_;
};

// F_GETFD reads the descriptor's flags and changes nothing; it fails when the number is not open.
bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(RealDiskTest, EmptyPathIsStandardInputAndStandardOutput) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "typed in", 8), 8);
  // The eight bytes stay in the pipe after its write end is closed, so the read below finds them
  // and does not have to wait.
  close(input[1]);
  const fs::path output_file = temp_ / "stdout.txt";
  int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(output, 0);

  // Results are collected while the streams are swapped and checked after they are back. A failure
  // message printed inside the block would go to stdout.txt, the file whose content is compared.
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
    // Closing the disk's handle for a standard stream must leave the process descriptor open,
    // since the rest of the program goes on using it. This is checked before the swap ends,
    // because restoring would open the number again.
    input_open_after_close = DescriptorIsOpen(STDIN_FILENO);
    output_open_after_close = DescriptorIsOpen(STDOUT_FILENO);
  }
  close(input[0]);
  close(output);
  EXPECT_EQ(read_back, "typed in");
  EXPECT_TRUE(output_close.ok());
  // The byte 0xC4 and the CR LF pair must arrive as they were given, with no character set or
  // line-end conversion on the way.
  EXPECT_EQ(ReadFile(output_file), "\xC4 untranslated\r\n");
  EXPECT_TRUE(input_open_after_close);
  EXPECT_TRUE(output_open_after_close);
}

TEST_F(RealDiskTest, FullDiskGivesShortWrite) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  // Every file writes through, a record file as a text file: the write
  // itself comes back short. (A text file's buffer is its TextWriter's.)
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreateWrite}) {
    SCOPED_TRACE(ModeName(mode));
    // The leading backslash makes the path absolute, so it reaches the host's own /dev and not the
    // temporary directory.
    auto handle = disk_.Open("\\dev\\full", mode);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    auto written = disk_.Write(*handle, AsBytes("a record"));
    ASSERT_TRUE(written.ok()) << "error " << written.error();
    // "a record" has 8 bytes. /dev/full answers a write with ENOSPC, and the disk reports that as
    // a success with too small a count, not as an error; the caller has to compare the count.
    EXPECT_LT(*written, 8u);
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }
}

TEST_F(RealDiskTest, WrittenBytesReachTheHostAtOnce) {
  auto handle = disk_.Open("list.asc", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("first\r\n")).ok());
  // Read back by another route while the handle is still open. Bytes held in a buffer of the disk
  // would be missing here.
  EXPECT_EQ(ReadFile(temp_ / "list.asc"), "first\r\n");
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("second")).ok());
  ASSERT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(ReadFile(temp_ / "list.asc"), "first\r\nsecond");

  // A file left open, as a stopped run leaves its display lists, holds
  // everything written to it.
  {
    RealDisk disk(temp_.path());
    auto open = disk.Open("open.asc", OpenMode::kCreateWrite);
    ASSERT_TRUE(open.ok());
    // A write of 204,800 bytes followed by one of three: the large one tests that nothing is lost
    // on the way, the small one is the kind that a buffer would keep back. Close is not called on
    // this handle.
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
  // One number that was valid until a moment ago and one that this test was not given. Nothing is
  // opened between the Close and the loop, so the old number cannot stand for a new file.
  for (FileHandle stale : {*handle, FileHandle{9999}}) {
    SCOPED_TRACE("handle " + std::to_string(stale));
    std::byte buffer[4];
    EXPECT_EQ(disk_.Read(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Write(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Seek(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Size(stale).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Truncate(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Append(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Lock(stale, LockMode::kExclusive, LockWait::kNoWait).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Sync(stale).error(), kFileNotOpen);
    // A second Close of the same handle is an error like the other calls, not a success without
    // effect.
    EXPECT_EQ(disk_.Close(stale).error(), kFileNotOpen);
  }
}

// Appending sets the host's append mode; a positioned write after it still
// goes to its own place.
TEST_F(RealDiskTest, AppendGoesToTheEndAndPositionedWritesStayPositioned) {
  WriteFile(temp_ / "list.bbs", "abc");
  auto handle = disk_.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  // The position is set to 1 so that three candidates for the append differ: position 1, the end
  // at 3 when the file was opened, and the end at 6 after the other writer. The result "abcdefXY"
  // fits the last one alone.
  ASSERT_TRUE(disk_.Seek(*handle, 1).ok());
  WriteFile(temp_ / "list.bbs", "abcdef");  // someone else made it longer
  auto written = disk_.Append(*handle, AsBytes("XY"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(ReadFile(temp_ / "list.bbs"), "abcdefXY");
  ASSERT_TRUE(disk_.Seek(*handle, 0).ok());
  // If the append mode stayed on, the host would ignore the seek and give "abcdefXYZ". Instead Z
  // replaces the first byte, and the next Append finds the end again: "ZbcdefXY", then
  // "ZbcdefXY!".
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
  // The question is whether two paths lead to one file on the host, so hard links and symbolic
  // links count as the same. A missing file, a standard stream or a name with a NUL gives the
  // answer false and not an error, even when both paths are spelled alike. The NUL string has 16 +
  // 1 + 1 = 18 characters.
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
    ASSERT_TRUE(same.ok()) << "error " << same.error();
    EXPECT_EQ(*same, pair.same);
  }
}

TEST_F(RealDiskTest, SyncPutsFilesOnDiskAndPassesOverStreams) {
  WriteFile(temp_ / "list.bbs", "abc");
  auto file = disk_.Open("list.bbs", OpenMode::kReadWrite);
  auto text = disk_.Open("list.asc", OpenMode::kCreateWrite);
  ASSERT_TRUE(file.ok() && text.ok());
  ASSERT_TRUE(disk_.Write(*text, AsBytes("a line of text")).ok());
  EXPECT_TRUE(disk_.Sync(*file).ok());
  EXPECT_TRUE(disk_.Sync(*text).ok());
  EXPECT_EQ(ReadFile(temp_ / "list.asc"), "a line of text");
  // The host's fsync fails with EINVAL on a pipe. A Sync that succeeds on this standard output
  // therefore shows that the disk treats such a stream as having nothing to put on disk.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardDescriptorSwap swap_output(STDOUT_FILENO, ends[1]);
    auto standard_output = disk_.Open("", OpenMode::kCreateWrite);
    ASSERT_TRUE(standard_output.ok());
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
  // The writer needs a thread of its own, because opening a FIFO for reading waits until someone
  // opens it for writing, and the other way round. The two opens meet in ReadThroughDisk.
  std::thread writer([&fifo] {
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) {
      return;
    }
    const std::string text = "first part, second part";
    // The text has 23 bytes and goes out as 12 and 11. The reader may get them in one read or two;
    // its end of file comes when the writer closes the descriptor.
    for (std::size_t at = 0; at < text.size(); at += 12) {
      if (write(fd, text.data() + at, std::min<std::size_t>(12, text.size() - at)) < 0) {
        break;
      }
    }
    close(fd);
  });
  std::string read_back = ReadThroughDisk("nodelist.fifo");
  writer.join();
  EXPECT_EQ(read_back, "first part, second part");
}

// Sends `signal` to the calling thread again and again from a thread of its
// own, until it is destroyed: whether the signal comes before the call blocks
// or while it waits, the call must end.
class SignalSender {
 public:
  // pthread_self() in the capture is evaluated in the constructing thread, so the signals go to
  // the thread that will make the blocking call and not to the sender's own.
  explicit SignalSender(int signal)
      : thread_([this, signal, target = pthread_self()] {
          // Sends at most 200 signals, 10 ms apart, or about two seconds in all. One signal would
          // not do: it could arrive just before the call begins to wait and leave nothing to wake
          // it.
          for (int i = 0; i < 200 && !done_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(target, signal);
          }
        }) {}
  ~SignalSender() {
    // The flag is set before the join, which then waits for little more than the sleep in
    // progress. After the destructor no further signal comes from this object.
    done_ = true;
    thread_.join();
  }

 private:
  // Must stay declared before thread_. Members are initialised in order and the thread starts
  // reading the flag at once, so in the other order it could read it before it exists.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_F(RealDiskTest, StopSignalEndsABlockedReadOpenAndLockWait) {
  // SIGTERM, SIGINT and SIGHUP end a process by default, so the catching has to be in place before
  // a sender starts. A different signal is used for each part, so the number taken afterwards can
  // be matched to it.
  testing_support::CaughtStopSignals caught;
  // A pipe whose writer stays silent, as a nodelist on an idle standard input.
  int ends[2];
  // The write end stays open through the read. If it were closed, the read would return end of
  // file at once and there would be nothing to interrupt.
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, ends[0]);
    auto input = disk_.Open("", OpenMode::kRead);
    ASSERT_TRUE(input.ok());
    std::byte buffer[16];
    // The result lives outside the inner block, so that the sender is stopped and joined before
    // the result is checked and before the next part begins.
    Result<std::size_t> read = std::size_t{0};
    {
      SignalSender sender(SIGTERM);
      read = disk_.Read(*input, buffer);
    }
    EXPECT_EQ(read.host_errno(), EINTR);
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
  EXPECT_EQ(opened.host_errno(), EINTR);
  EXPECT_EQ(TakeStopSignal(), SIGINT);

  // A lock held by another opening of the file.
  WriteFile(temp_ / "list.bbs", "");
  // The lock belongs to an opening of the file and not to the process, so two handles of the same
  // disk can stand against each other here. The second request would wait for as long as the first
  // handle keeps the lock.
  auto holder = disk_.Open("list.bbs", OpenMode::kReadWrite);
  auto waiter = disk_.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok() && waiter.ok());
  ASSERT_TRUE(disk_.Lock(*holder, LockMode::kExclusive, LockWait::kNoWait).ok());
  Result<bool> locked = false;
  {
    SignalSender sender(SIGHUP);
    locked = disk_.Lock(*waiter, LockMode::kExclusive, LockWait::kWait);
  }
  EXPECT_EQ(locked.host_errno(), EINTR);
  EXPECT_EQ(TakeStopSignal(), SIGHUP);
  EXPECT_TRUE(disk_.Close(*holder).ok());
  EXPECT_TRUE(disk_.Close(*waiter).ok());
}

// Replacing a file whole: the new content under the old name in one step.
TEST_F(RealDiskTest, RenameReplacesTheNameItGoesTo) {
  // `files` is laid out before the rename and `after` is the whole listing of DATA behind it, so a
  // leftover temporary or an extra case variant fails the comparison too.
  struct RenameCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // host path, content
    std::string from;
    std::string to;
    ErrorNumber expected;
    // The names of DATA (or data) afterwards, and what each holds.
    std::vector<std::pair<std::string, std::string>> after;
  };
  // Among the successes, the file on disk keeps the letter case it had: "data\varn.ans" replaces
  // VARN.ANS under that name. Where the exact name exists beside a variant, the exact one is
  // replaced and the variant keeps its content. The refused cases must leave DATA as it was.
  const std::vector<RenameCase> cases = {
      {"to a new name",
       {{"DATA/VARN.TMP", "new"}},
       "DATA\\VARN.TMP",
       "DATA\\VARN.ANS",
       kNoError,
       {{"VARN.ANS", "new"}}},
      {"over an existing file",
       {{"DATA/VARN.TMP", "new"}, {"DATA/VARN.ANS", "old"}},
       "DATA\\VARN.TMP",
       "DATA\\VARN.ANS",
       kNoError,
       {{"VARN.ANS", "new"}}},
      {"over the file's other letter case",
       {{"DATA/varn.tmp", "new"}, {"DATA/VARN.ANS", "old"}},
       "data\\varn.tmp",
       "data\\varn.ans",
       kNoError,
       {{"VARN.ANS", "new"}}},
      {"over an exact name beside a case variant",
       {{"DATA/varn.tmp", "new"}, {"DATA/VARN.ANS", "upper"}, {"DATA/varn.ans", "lower"}},
       "DATA\\varn.tmp",
       "DATA\\varn.ans",
       kNoError,
       {{"VARN.ANS", "upper"}, {"varn.ans", "new"}}},
      {"missing file",
       {{"DATA/VARN.ANS", "old"}},
       "DATA\\VARN.TMP",
       "DATA\\VARN.ANS",
       kFileNotFound,
       {{"VARN.ANS", "old"}}},
      {"missing directory",
       {{"DATA/VARN.ANS", "old"}},
       "NODATA\\VARN.TMP",
       "NODATA\\VARN.ANS",
       kPathNotFound,
       {{"VARN.ANS", "old"}}},
      {"into another directory",
       {{"DATA/VARN.TMP", "new"}, {"OTHER/VARN.ANS", "old"}},
       "DATA\\VARN.TMP",
       "OTHER\\VARN.ANS",
       kAccessDenied,
       {{"VARN.TMP", "new"}}},
      {"over a directory",
       {{"DATA/VARN.TMP", "new"}, {"DATA/VARN.ANS/inside", "x"}},
       "DATA\\VARN.TMP",
       "DATA\\VARN.ANS",
       kAccessDenied,
       {{"VARN.ANS", "<directory>"}, {"VARN.TMP", "new"}}},
      {"a directory",
       {{"DATA/SUB/inside", "x"}},
       "DATA\\SUB",
       "DATA\\SUB2",
       kAccessDenied,
       {{"SUB", "<directory>"}}},
      {"empty name", {{"DATA/VARN.TMP", "new"}}, "", "DATA\\VARN.ANS", kFileNotFound, {{"VARN.TMP", "new"}}},
      {"name with NUL",
       {{"DATA/VARN.TMP", "new"}},
       "DATA\\VARN.TMP",
       std::string("DATA\\VARN.ANS\0x", 15),
       kFileNotFound,
       {{"VARN.TMP", "new"}}},
  };
  for (const RenameCase& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    for (const auto& [path, content] : test.files) {
      WriteFile(temp / path, content);
    }
    EXPECT_EQ(disk.Rename(test.from, test.to).error(), test.expected);
    std::vector<std::pair<std::string, std::string>> after;
    // Expects the directory DATA to be there, so a new case has to place at least one file below
    // it.
    for (const std::string& name : NamesIn(temp / "DATA")) {
      const fs::path file = temp / "DATA" / name;
      after.emplace_back(name, fs::is_directory(file) ? "<directory>" : ReadFile(file));
    }
    EXPECT_EQ(after, test.after);
  }
}

// The DOS read-only attribute holds for a replacement too, also for root;
// a link over a read-only file is replaced, its target left alone.
TEST_F(RealDiskTest, RenameLeavesAReadOnlyFileAlone) {
  WriteFile(temp_ / "VARN.TMP", "new");
  WriteFile(temp_ / "VARN.ANS", "read-only");
  fs::permissions(temp_ / "VARN.ANS", fs::perms(0444));
  // The host's rename looks at the permissions of the directory and not at those of the file it
  // replaces, so it would succeed here. The refusal has to come from the disk's own check of the
  // write bits.
  EXPECT_EQ(disk_.Rename("varn.tmp", "varn.ans").error(), kAccessDenied);
  EXPECT_EQ(ReadFile(temp_ / "VARN.ANS"), "read-only");
  EXPECT_EQ(ReadFile(temp_ / "VARN.TMP"), "new");

  fs::create_symlink(temp_ / "VARN.ANS", temp_ / "LINK.ANS");
  // The temporary is still there from the refused rename and is used again. The link itself has
  // the name, so its read-only target does not stand in the way: the link goes and VARN.ANS stays.
  EXPECT_TRUE(disk_.Rename("varn.tmp", "link.ans").ok());
  EXPECT_FALSE(fs::is_symlink(temp_ / "LINK.ANS"));
  EXPECT_EQ(ReadFile(temp_ / "LINK.ANS"), "new");
  EXPECT_EQ(ReadFile(temp_ / "VARN.ANS"), "read-only");
}

// A file renamed or removed while it is open is the same file to its handle.
TEST_F(RealDiskTest, OpenHandleFollowsItsFileThroughRenameAndRemoval) {
  WriteFile(temp_ / "LIST.BBS", "old");
  auto handle = disk_.Open("list.tmp", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("first ")).ok());
  ASSERT_TRUE(disk_.Rename("list.tmp", "list.bbs").ok());
  // Written after the rename. A handle that found its file again by path would look for list.tmp,
  // which is gone; this one writes on behind "first " in the file that is now LIST.BBS.
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("second")).ok());
  ASSERT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"LIST.BBS"});
  EXPECT_EQ(ReadFile(temp_ / "LIST.BBS"), "first second");

  auto reading = disk_.Open("list.bbs", OpenMode::kRead);
  ASSERT_TRUE(reading.ok());
  // The host keeps the content of a removed file until its last descriptor is closed, so the
  // directory is empty and the read still gives the whole text.
  ASSERT_TRUE(disk_.Remove("LIST.BBS").ok());
  EXPECT_TRUE(NamesIn(temp_.path()).empty());
  std::byte buffer[32];
  auto n = disk_.Read(*reading, buffer);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), *n), "first second");
  EXPECT_TRUE(disk_.Close(*reading).ok());
}

TEST_F(RealDiskTest, RemoveTakesTheNameAndLeavesWhatItMustNotTouch) {
  WriteFile(temp_ / "DATA" / "DARUDAZO.JNL", "journal");
  WriteFile(temp_ / "DATA" / "CONFIG.BBS", "read-only");
  // The host would let this file go, since removing a name needs write permission on the directory
  // alone. The disk refuses because the file itself has no write bit.
  fs::permissions(temp_ / "DATA" / "CONFIG.BBS", fs::perms(0444));
  WriteFile(temp_ / "DATA" / "TARGET.ANS", "target");
  fs::create_symlink(temp_ / "DATA" / "TARGET.ANS", temp_ / "DATA" / "LINK.ANS");
  fs::create_directories(temp_ / "DATA" / "SUB");
  struct RemoveCase {
    std::string path;
    ErrorNumber expected;
  };
  // The cases share one directory and run in this order: the second expects the file that the
  // first one removed to be gone.
  const std::vector<RemoveCase> cases = {
      {"data\\darudazo.jnl", kNoError},       // under another letter case
      {"data\\darudazo.jnl", kFileNotFound},  // gone now
      {"nodata\\darudazo.jnl", kPathNotFound},
      {"data\\config.bbs", kAccessDenied},
      {"data\\sub", kAccessDenied},
      {"data\\link.ans", kNoError},  // the link, not what it leads to
      {"", kFileNotFound},
  };
  for (const RemoveCase& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(disk_.Remove(test.path).error(), test.expected);
  }
  EXPECT_EQ(NamesIn(temp_ / "DATA"), (std::vector<std::string>{"CONFIG.BBS", "SUB", "TARGET.ANS"}));
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "CONFIG.BBS"), "read-only");
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "TARGET.ANS"), "target");
}

TEST_F(RealDiskTest, SyncDirectoryOfANameThatNeedNotBeThere) {
  WriteFile(temp_ / "DATA" / "BBSLIST.BBS", "records");
  // Only the directory part has to exist, and it is found under another letter case as usual. The
  // name after it may be missing, which is what a caller needs after a removal or a rename.
  EXPECT_TRUE(disk_.SyncDirectoryOf("data\\bbslist.bbs").ok());
  EXPECT_TRUE(disk_.SyncDirectoryOf("data\\darudazo.jnl").ok());  // just removed, say
  EXPECT_TRUE(disk_.SyncDirectoryOf("bbslist.bbs").ok());         // the current directory
  EXPECT_EQ(disk_.SyncDirectoryOf("nodata\\bbslist.bbs").error(), kPathNotFound);
  // A file in the place of the directory gives kPathNotFound, like a directory that is missing.
  // The empty path names no file, so it gives kFileNotFound.
  EXPECT_EQ(disk_.SyncDirectoryOf("data\\bbslist.bbs\\x").error(), kPathNotFound);
  EXPECT_EQ(disk_.SyncDirectoryOf("").error(), kFileNotFound);
}

TEST_F(RealDiskTest, KindOfEveryKindOfName) {
  WriteFile(temp_ / "LIST.BBS", "records");
  fs::create_directories(temp_ / "SUB");
  ASSERT_EQ(mkfifo((temp_ / "PIPE").c_str(), 0644), 0);
  const std::vector<std::pair<std::string, fs::path>> targets = {
      {"FILE.LNK", temp_ / "LIST.BBS"}, {"DIR.LNK", temp_ / "SUB"},         {"PIPE.LNK", temp_ / "PIPE"},
      {"NULL.LNK", "/dev/null"},        {"NOWHERE.LNK", temp_ / "MISSING"}, {"LOOP.LNK", temp_ / "LOOP.LNK"},
  };
  // The links are made by hand because each shows a different end: a file, a directory, a FIFO, a
  // device, a missing name and, for LOOP.LNK, the link itself.
  for (const auto& [name, target] : targets) {
    fs::create_symlink(target, temp_ / name);
  }
  struct KindCase {
    std::string path;
    FileKind expected;
  };
  // The type is that of what the name leads to, and the second value tells whether the name itself
  // is a link. A link to nowhere or to itself is therefore kMissing with true, and a name that is
  // not there kMissing with false. The FIFO has no other end here, so asking must not wait for
  // one.
  const std::vector<KindCase> cases = {
      {"list.bbs", {FileType::kRegular, false}},
      {"sub", {FileType::kDirectory, false}},
      {"pipe", {FileType::kFifo, false}},
      {"\\dev\\null", {FileType::kCharacterDevice, false}},
      {"missing.bbs", {FileType::kMissing, false}},
      {"nodir\\list.bbs", {FileType::kMissing, false}},
      {"list.bbs\\x", {FileType::kMissing, false}},
      {"file.lnk", {FileType::kRegular, true}},
      {"dir.lnk", {FileType::kDirectory, true}},
      {"pipe.lnk", {FileType::kFifo, true}},
      {"null.lnk", {FileType::kCharacterDevice, true}},
      {"nowhere.lnk", {FileType::kMissing, true}},
      {"loop.lnk", {FileType::kMissing, true}},
      {std::string("list.bbs\0x", 10), {FileType::kMissing, false}},
      {"", {FileType::kOther, false}},  // the standard streams
  };
  for (const KindCase& test : cases) {
    SCOPED_TRACE(test.path);
    auto kind = disk_.KindOf(test.path);
    ASSERT_TRUE(kind.ok()) << "error " << kind.error();
    EXPECT_EQ(*kind, test.expected);
  }
}

// An open file is what the name led to when it was opened.
TEST_F(RealDiskTest, KindOfAnOpenFile) {
  WriteFile(temp_ / "LIST.BBS", "records");
  ASSERT_EQ(mkfifo((temp_ / "PIPE").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", temp_ / "NULL.BBS");
  fs::create_symlink(temp_ / "PIPE", temp_ / "PIPE.BBS");
  struct OpenKindCase {
    std::string path;
    FileType expected;
  };
  // Read and write: a FIFO opened so does not wait for another end.
  for (const OpenKindCase& test :
       {OpenKindCase{"list.bbs", FileType::kRegular}, OpenKindCase{"null.bbs", FileType::kCharacterDevice},
        OpenKindCase{"pipe.bbs", FileType::kFifo}}) {
    SCOPED_TRACE(test.path);
    auto handle = disk_.Open(test.path, OpenMode::kReadWrite);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    auto kind = disk_.KindOfOpen(*handle);
    ASSERT_TRUE(kind.ok());
    // The link value is false even for null.bbs and pipe.bbs, which were opened through links: a
    // handle knows the file it reached, not the name that led there.
    EXPECT_EQ(*kind, (FileKind{test.expected, false}));
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    // A pipe on the standard input is reported as a FIFO, just as the host reports its type.
    StandardDescriptorSwap swap_input(STDIN_FILENO, ends[0]);
    auto input = disk_.Open("", OpenMode::kRead);
    ASSERT_TRUE(input.ok());
    auto kind = disk_.KindOfOpen(*input);
    ASSERT_TRUE(kind.ok());
    EXPECT_EQ(*kind, (FileKind{FileType::kFifo, false}));
    EXPECT_TRUE(disk_.Close(*input).ok());
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(disk_.KindOfOpen(FileHandle{9999}).error(), kFileNotOpen);
}

// A plain file is read through its own name only: a link, a FIFO, a
// device or a directory there is refused at once, never waited on.
TEST_F(RealDiskTest, APlainFileIsReadOnlyUnderItsOwnName) {
  WriteFile(temp_ / "DATA" / "BBSLIST.JNL", "journal");
  ASSERT_EQ(mkfifo((temp_ / "PIPE.JNL").c_str(), 0644), 0);
  fs::create_symlink(temp_ / "DATA" / "BBSLIST.JNL", temp_ / "LINK.JNL");
  fs::create_symlink(temp_ / "PIPE.JNL", temp_ / "LINKPIPE.JNL");
  fs::create_symlink("/dev/null", temp_ / "NULL.JNL");
  fs::create_symlink(temp_ / "MISSING", temp_ / "DANGLING.JNL");
  fs::create_directories(temp_ / "DIR.JNL");
  EXPECT_EQ(ReadThroughDisk("data\\bbslist.jnl", OpenMode::kReadPlain), "journal");
  // The last name itself must be a plain file, so a link is refused even when a plain file stands
  // behind it. dangling.jnl gives kAccessDenied as well, because the link is there; kFileNotFound
  // is kept for a name that does not exist under any letter case.
  for (const char* name : {"pipe.jnl", "link.jnl", "linkpipe.jnl", "null.jnl", "dangling.jnl", "dir.jnl"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenError(name, OpenMode::kReadPlain), kAccessDenied);
  }
  EXPECT_EQ(OpenError("missing.jnl", OpenMode::kReadPlain), kFileNotFound);
  EXPECT_EQ(ReadFile(temp_ / "DATA" / "BBSLIST.JNL"), "journal");
}

// An open file whose last name is removed says so; one with a name left
// (or a new one) does not.
TEST_F(RealDiskTest, AnOpenFileTellsWhenItsNameIsGone) {
  WriteFile(temp_ / "LIST.BBS", "records");
  auto handle = disk_.Open("list.bbs", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  EXPECT_FALSE(disk_.KindOfOpen(*handle).value().removed);
  // A rename leaves the file with a name, so `removed` stays false until the Remove below takes
  // the last one.
  ASSERT_TRUE(disk_.Rename("list.bbs", "other.bbs").ok());
  EXPECT_FALSE(disk_.KindOfOpen(*handle).value().removed);
  ASSERT_TRUE(disk_.Remove("other.bbs").ok());
  EXPECT_TRUE(disk_.KindOfOpen(*handle).value().removed);
  EXPECT_TRUE(disk_.Close(*handle).ok());
}

// Runs `check` in a child process under the user "nobody" and returns its
// exit code; -1 when the tests cannot change user (they do not run as root).
int AsNobody(const std::function<int()>& check) {
  if (geteuid() != 0) {
    return -1;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Clearing the supplementary groups keeps root's group rights from influencing the
    // answers.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(200);
    }
    // An expectation that fails in the child is recorded in the child's memory and lost with it,
    // so `check` has to express its result as a number. The codes 200 and 201 are taken by this
    // helper.
    _exit(check());
  }
  int status = 0;
  // 201 stands for a child that could not be started, could not be waited for, or was ended by a
  // signal.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return 201;
  }
  return WEXITSTATUS(status);
}

TEST_F(RealDiskTest, MayReplaceFollowsTheDirectorysPermissions) {
  // The other user has to be able to pass through this directory to reach the ones below.
  fs::permissions(temp_.path(), fs::perms(0755));
  fs::create_directories(temp_ / "OPEN");
  fs::create_directories(temp_ / "CLOSED");
  fs::create_directories(temp_ / "BLIND");
  // Set explicitly because the umask takes bits away from the mode of a newly made directory.
  fs::permissions(temp_ / "OPEN", fs::perms(0777));
  fs::permissions(temp_ / "CLOSED", fs::perms(0755));
  fs::permissions(temp_ / "BLIND", fs::perms(0773));  // no reading: names can still be made
  WriteFile(temp_ / "LIST.BBS", "x");
  auto may_replace = disk_.MayReplace("open\\varn.ans");
  ASSERT_TRUE(may_replace.ok());
  EXPECT_TRUE(*may_replace);
  EXPECT_EQ(disk_.MayReplace("nodir\\varn.ans").error(), kPathNotFound);
  EXPECT_EQ(disk_.MayReplace("list.bbs\\varn.ans").error(), kPathNotFound);
  EXPECT_EQ(disk_.MayReplace("").error(), kFileNotFound);

  // Root may make names anywhere; someone else only where the bits say so.
  const int code = AsNobody([this] {
    RealDisk disk(temp_.path());
    auto open = disk.MayReplace("open\\varn.ans");
    auto closed = disk.MayReplace("closed\\varn.ans");
    auto blind = disk.MayReplace("blind\\varn.ans");
    // For the other user the last octal digit decides: 7 allows making names in OPEN, 5 lacks the
    // write bit in CLOSED, and 3 allows writing and passing through in BLIND although its names
    // cannot be listed.
    bool right = open.ok() && *open && closed.ok() && !*closed && blind.ok() && *blind;
    // And the answer is what a creation meets.
    bool created = disk.Open("closed\\varn.ans", OpenMode::kCreateWrite).error() == kAccessDenied;
    return right && created ? 0 : 1;
  });
  if (code == -1) {
    GTEST_SKIP() << "not root: cannot try another user";
  }
  EXPECT_EQ(code, 0);
}

// A replacement made under another name and renamed over the old one keeps
// the old one's mode, and its owner where the process may give it away.
TEST_F(RealDiskTest, ReplacementKeepsPermissionsAndOwner) {
  const bool root = geteuid() == 0;
  // 02750 brings in the set-group-ID bit, which a change of owner can clear. A copy that set the
  // mode first and the owner afterwards could lose it.
  for (unsigned mode : {0640u, 0600u, 0664u, 02750u}) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "mode %04o", mode);
    SCOPED_TRACE(octal);
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / "VARN.ANS", "last week");
    if (root) {
      // The owner is changed before the mode for the same reason: chown may clear the set-ID bits
      // that chmod sets next.
      ASSERT_EQ(chown((temp / "VARN.ANS").c_str(), 1234, 2345), 0);
    }
    ASSERT_EQ(chmod((temp / "VARN.ANS").c_str(), mode), 0);
    auto old = disk.Open("varn.ans", OpenMode::kRead);
    auto handle = disk.Open("varn.tmp", OpenMode::kCreateNewWrite);
    ASSERT_TRUE(old.ok() && handle.ok()) << "error " << handle.error();
    // The attributes are copied between two open handles while the new file is still empty, so its
    // content is written under the final mode and owner.
    ASSERT_TRUE(disk.CopyAttributes(*handle, *old).ok());
    ASSERT_TRUE(disk.Close(*old).ok());
    ASSERT_TRUE(disk.Write(*handle, AsBytes("this week")).ok());
    // The sequence makes the replacement last through a crash: the content is synced before the
    // rename gives it the old name, and the directory is synced after it so that the new entry
    // itself is on disk.
    ASSERT_TRUE(disk.Sync(*handle).ok());
    ASSERT_TRUE(disk.Close(*handle).ok());
    ASSERT_TRUE(disk.Rename("varn.tmp", "varn.ans").ok());
    ASSERT_TRUE(disk.SyncDirectoryOf("varn.ans").ok());

    struct stat info;
    ASSERT_EQ(stat((temp / "VARN.ANS").c_str(), &info), 0);
    // The mask 07777 keeps the set-ID and sticky bits in the comparison; 0777 would hide a lost
    // 02000.
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(info.st_uid, 1234u);
      EXPECT_EQ(info.st_gid, 2345u);
    }
    EXPECT_EQ(ReadFile(temp / "VARN.ANS"), "this week");
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{"VARN.ANS"});
  }
}

// Someone who may not give a file away still keeps its mode, and the
// replacement is theirs.
TEST_F(RealDiskTest, ReplacementByAnotherUserKeepsTheMode) {
  // The other user must be able to create varn.tmp in this directory.
  fs::permissions(temp_.path(), fs::perms(0777));
  WriteFile(temp_ / "VARN.ANS", "last week");
  // 0646 cannot come from an ordinary creation under the common umask 022, which gives 0666 & ~022
  // = 0644. Finding it on the new file shows that the mode was copied.
  ASSERT_EQ(chmod((temp_ / "VARN.ANS").c_str(), 0646), 0);  // root's, writable by all
  const int code = AsNobody([this] {
    RealDisk disk(temp_.path());
    auto old = disk.Open("varn.ans", OpenMode::kRead);
    auto handle = disk.Open("varn.tmp", OpenMode::kCreateNewWrite);
    // CopyAttributes has to succeed here although the process may not give the file to root: an
    // owner that cannot be kept is not an error. The codes 1 to 3 tell a failed call, a missing
    // file and wrong attributes apart.
    if (!old.ok() || !handle.ok() || !disk.CopyAttributes(*handle, *old).ok() || !disk.Close(*handle).ok()) {
      return 1;
    }
    struct stat info;
    if (stat((temp_ / "varn.tmp").c_str(), &info) != 0) {
      return 2;
    }
    return (info.st_mode & 07777) == 0646 && info.st_uid == 65534 && info.st_gid == 65534 ? 0 : 3;
  });
  if (code == -1) {
    GTEST_SKIP() << "not root: cannot try another user";
  }
  EXPECT_EQ(code, 0);
}

TEST_F(RealDiskTest, CopyAttributesErrors) {
  WriteFile(temp_ / "VARN.ANS", "x");
  auto old = disk_.Open("varn.ans", OpenMode::kRead);
  auto handle = disk_.Open("varn.tmp", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(old.ok() && handle.ok());
  EXPECT_EQ(disk_.CopyAttributes(*handle, FileHandle{9999}).error(), kFileNotOpen);
  auto output = disk_.Open("", OpenMode::kCreateWrite);
  ASSERT_TRUE(output.ok());
  // A standard stream is refused on either side of the copy, as the target here and as the source
  // below.
  EXPECT_EQ(disk_.CopyAttributes(*output, *old).error(), kAccessDenied);
  EXPECT_EQ(disk_.CopyAttributes(*handle, *output).error(), kAccessDenied);
  EXPECT_TRUE(disk_.Close(*output).ok());
  EXPECT_TRUE(disk_.Close(*handle).ok());
  // Comes after the Close of `handle` on purpose: now the target is the stale one, while `old` is
  // still open.
  EXPECT_EQ(disk_.CopyAttributes(*handle, *old).error(), kFileNotOpen);
  EXPECT_TRUE(disk_.Close(*old).ok());
}

// A temporary is created where no name is, never through a link someone
// put there, and is written as every file is, at once.
TEST_F(RealDiskTest, CreateNewWriteTakesOnlyAFreeName) {
  WriteFile(temp_ / "VARN.TMP", "a dead run's");
  WriteFile(temp_ / "TARGET", "not to be emptied");
  fs::create_symlink(temp_ / "TARGET", temp_ / "LINK.TMP");
  fs::create_symlink(temp_ / "NOWHERE", temp_ / "DANGLING.TMP");
  // Covers the exact name, a case variant, a link to an existing file and a link to nowhere. The
  // last counts as taken too: a plain creating open would follow it and make NOWHERE, which is
  // checked below.
  for (const std::string name : {"VARN.TMP", "varn.tmp", "link.tmp", "dangling.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenError(name, OpenMode::kCreateNewWrite), kFileExists);
  }
  EXPECT_EQ(ReadFile(temp_ / "VARN.TMP"), "a dead run's");
  EXPECT_EQ(ReadFile(temp_ / "TARGET"), "not to be emptied");
  EXPECT_FALSE(fs::exists(temp_ / "NOWHERE"));

  auto handle = disk_.Open("NEW.TMP", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("at once")).ok());
  EXPECT_EQ(ReadFile(temp_ / "NEW.TMP"), "at once");
  std::byte buffer[4];
  EXPECT_FALSE(disk_.Read(*handle, buffer).ok());  // written only
  EXPECT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(ReadFile(temp_ / "NEW.TMP"), "at once");
}

// A file written in place is opened once, never emptied by the open, and
// never waits: a FIFO or a device there is refused at once.
TEST_F(RealDiskTest, WriteInPlaceOpensAPlainFileAsItIs) {
  WriteFile(temp_ / "VARN.ASC", "last week's");
  auto handle = disk_.Open("varn.asc", OpenMode::kWriteInPlace);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  EXPECT_EQ(ReadFile(temp_ / "VARN.ASC"), "last week's");
  std::byte buffer[32];
  // The mode gives a handle for both reading and writing. "last week's" has 11 bytes and the open
  // has not shortened it.
  auto read = disk_.Read(*handle, buffer);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, 11u);
  // The read has moved the position to 11. Back at 0, "this" replaces "last" and the rest stays,
  // until Truncate cuts the file to those 4 bytes.
  ASSERT_TRUE(disk_.Seek(*handle, 0).ok());
  ASSERT_TRUE(disk_.Write(*handle, AsBytes("this")).ok());
  EXPECT_EQ(ReadFile(temp_ / "VARN.ASC"), "this week's");  // written through, nothing held back
  ASSERT_TRUE(disk_.Truncate(*handle, 4).ok());
  EXPECT_FALSE(disk_.KindOfOpen(*handle).value().more_names);
  EXPECT_TRUE(disk_.Close(*handle).ok());
  EXPECT_EQ(ReadFile(temp_ / "VARN.ASC"), "this");

  // A missing name is made, as a file of its own.
  auto made = disk_.Open("new.asc", OpenMode::kWriteInPlace);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(disk_.Close(*made).ok());
  EXPECT_TRUE(fs::is_regular_file(temp_ / "new.asc"));

  // A FIFO that nobody reads would keep an open for writing waiting.
  ASSERT_EQ(mkfifo((temp_ / "PIPE.ASC").c_str(), 0644), 0);
  fs::create_symlink(temp_ / "PIPE.ASC", temp_ / "PIPELINK.ASC");
  for (const char* name : {"pipe.asc", "pipelink.asc", "/dev/null"}) {
    SCOPED_TRACE(name);
    // The cause is checked beside the error because kAccessDenied has several reasons in this
    // mode; a link of another user gives the same number.
    auto refused = disk_.Open(name, OpenMode::kWriteInPlace);
    EXPECT_EQ(refused.error(), kAccessDenied);
    EXPECT_EQ(refused.cause(), Cause::kNotPlainFile);
  }
  // A second name of the file is counted.
  fs::create_hard_link(temp_ / "VARN.ASC", temp_ / "NODE2.ASC");
  auto linked = disk_.Open("varn.asc", OpenMode::kWriteInPlace);
  ASSERT_TRUE(linked.ok());
  EXPECT_TRUE(disk_.KindOfOpen(*linked).value().more_names);
  EXPECT_TRUE(disk_.Close(*linked).ok());
}

// A link is followed only when this user or the directory's owner made it,
// as the host's protected_symlinks has it: a link that a third user put
// there never leads the run onto a file it may write.
TEST_F(RealDiskTest, WriteInPlaceFollowsOnlyTheLinksOfThisUserOrTheDirectorysOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "not root: cannot make links of other users";
  }
  struct Case {
    std::string title;
    uid_t directory_owner;
    uid_t link_owner;
    bool followed;
  };
  // The test runs as user 0. The link is followed when its owner is 0 or equals the directory's
  // owner, as with 4321 and 4321; 4321 in root's directory and 1234 in 4321's directory match
  // neither.
  const std::vector<Case> cases = {
      {"this user's link", 0, 0, true},
      {"the directory owner's link", 4321, 4321, true},
      {"a third user's link", 0, 4321, false},
      {"a third user's link in another's directory", 4321, 1234, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    fs::create_directories(temp / "SHARED");
    // Sticky and writable by everyone, the kind of directory that the host's protected_symlinks
    // rule is about.
    ASSERT_EQ(chmod((temp / "SHARED").c_str(), 01777), 0);
    ASSERT_EQ(chown((temp / "SHARED").c_str(), c.directory_owner, c.directory_owner), 0);
    WriteFile(temp / "ROOTONLY", "root's own");
    ASSERT_EQ(chmod((temp / "ROOTONLY").c_str(), 0600), 0);
    fs::create_symlink(temp / "ROOTONLY", temp / "SHARED" / "VARN.ASC");
    // lchown changes the owner of the link itself; chown would follow it and give away ROOTONLY.
    ASSERT_EQ(lchown((temp / "SHARED" / "VARN.ASC").c_str(), c.link_owner, c.link_owner), 0);
    auto handle = disk.Open("shared\\varn.asc", OpenMode::kWriteInPlace);
    if (c.followed) {
      ASSERT_TRUE(handle.ok()) << "error " << handle.error();
      EXPECT_TRUE(disk.Close(*handle).ok());
    } else {
      EXPECT_EQ(handle.error(), kAccessDenied);
      EXPECT_EQ(handle.cause(), Cause::kLinkOfAnotherUser);
    }
    EXPECT_EQ(ReadFile(temp / "ROOTONLY"), "root's own");
  }
}

// In a sticky directory only the file's owner, the directory's owner and
// root may replace a name; elsewhere whoever may make names there.
TEST_F(RealDiskTest, MayReplaceKeepsTheRuleOfStickyDirectories) {
  fs::create_directories(temp_ / "STICKY");
  fs::create_directories(temp_ / "CLOSED");
  fs::permissions(temp_.path(), fs::perms(0755));
  // chmod sets the sticky bit explicitly. In such a directory, being allowed to write is not
  // enough to replace someone else's file.
  ASSERT_EQ(chmod((temp_ / "STICKY").c_str(), 01777), 0);
  ASSERT_EQ(chmod((temp_ / "CLOSED").c_str(), 0755), 0);
  WriteFile(temp_ / "STICKY" / "ROOTS.ASC", "root's");
  WriteFile(temp_ / "STICKY" / "MINE.ASC", "nobody's");
  WriteFile(temp_ / "CLOSED" / "VARN.ASC", "x");
  if (geteuid() == 0) {
    ASSERT_EQ(chown((temp_ / "STICKY" / "MINE.ASC").c_str(), 65534, 65534), 0);
  }
  EXPECT_TRUE(disk_.MayReplace("sticky\\roots.asc").value());
  EXPECT_EQ(disk_.MayReplace("nodir\\varn.asc").error(), kPathNotFound);
  const int code = AsNobody([this] {
    RealDisk disk(temp_.path());
    // For the other user: ROOTS.ASC belongs to root in root's directory, so no; MINE.ASC is that
    // user's own, so yes; NEW.ASC does not exist and the directory is writable, so yes; CLOSED is
    // 0755, so no.
    const bool right =
        !disk.MayReplace("sticky\\roots.asc").value() && disk.MayReplace("sticky\\mine.asc").value() &&
        disk.MayReplace("sticky\\new.asc").value() && !disk.MayReplace("closed\\varn.asc").value();
    // The answers are what a rename meets.
    const bool owned = !disk.OwnedByThisUser("sticky\\roots.asc").value() &&
                       disk.OwnedByThisUser("sticky\\mine.asc").value() &&
                       !disk.OwnedByThisUser("sticky\\missing.asc").value();
    // The temporary is made by the other user, so only the target can be the reason for the
    // refused rename.
    WriteFile(temp_ / "STICKY" / "NEW.TMP", "x");
    const bool refused = disk.Rename("sticky\\new.tmp", "sticky\\roots.asc").error() == kAccessDenied;
    return right && owned && refused ? 0 : 1;
  });
  if (code == -1) {
    GTEST_SKIP() << "not root: cannot try another user";
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(temp_ / "STICKY" / "ROOTS.ASC"), "root's");
}

// The replacement gets every extended attribute of the old file, its ACL
// among them, and loses what the directory's default ACL gave it that the
// old file has not.
TEST_F(RealDiskTest, CopyAttributesCarriesTheAclAndTheExtendedAttributes) {
  WriteFile(temp_ / "VARN.ASC", "last week's");
  const std::string old_file = (temp_ / "VARN.ASC").string();
  const std::string comment = "shown at logon";
  // File systems differ in whether they take user attributes, so a refusal here skips the test and
  // is not counted as a failure.
  if (setxattr(old_file.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0) {
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  }
  // The first command gives the old file an ACL. The second sets a default ACL on the directory,
  // which files created there from now on receive; the old file was made before it and does not
  // have that entry.
  const std::string shell = "setfacl -m u:nobody:r " + old_file + " && setfacl -d -m u:65533:rwx " +
                            temp_.path().string() + " 2>/dev/null";
  if (std::system(shell.c_str()) != 0) {
    GTEST_SKIP() << "setfacl cannot set ACLs here";
  }
  auto old = disk_.Open("varn.asc", OpenMode::kRead);
  auto temporary = disk_.Open("varn.$as", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(old.ok() && temporary.ok());
  ASSERT_TRUE(disk_.CopyAttributes(*temporary, *old).ok());
  EXPECT_TRUE(disk_.Close(*temporary).ok());
  EXPECT_TRUE(disk_.Close(*old).ok());

  // Gives no value when the attribute cannot be read, which includes one that does not exist, so
  // that "no ACL" can be compared like a value.
  auto attribute = [](const std::string& file, const char* name) -> std::optional<std::string> {
    char value[512];
    ssize_t size = getxattr(file.c_str(), name, value, sizeof value);
    return size < 0 ? std::nullopt
                    : std::optional<std::string>(std::string(value, static_cast<std::size_t>(size)));
  };
  const std::string new_file = (temp_ / "varn.$as").string();
  EXPECT_EQ(attribute(new_file, "user.comment"), comment);
  EXPECT_EQ(attribute(new_file, "system.posix_acl_access"), attribute(old_file, "system.posix_acl_access"));
  // Guards the comparison above: two files without an ACL would be equal as well.
  ASSERT_TRUE(attribute(old_file, "system.posix_acl_access").has_value());

  // An old file without an ACL: the one the directory gave the new file goes.
  ASSERT_EQ(std::system(("setfacl -b " + old_file).c_str()), 0);
  auto bare = disk_.Open("varn.asc", OpenMode::kRead);
  auto second = disk_.Open("varn.$a0", OpenMode::kCreateNewWrite);
  ASSERT_TRUE(bare.ok() && second.ok());
  // Shows that the directory really gave this file an ACL at its creation. Without this check, its
  // absence after the copy would prove nothing.
  ASSERT_TRUE(attribute((temp_ / "varn.$a0").string(), "system.posix_acl_access").has_value());
  ASSERT_TRUE(disk_.CopyAttributes(*second, *bare).ok());
  EXPECT_TRUE(disk_.Close(*second).ok());
  EXPECT_TRUE(disk_.Close(*bare).ok());
  EXPECT_EQ(attribute((temp_ / "varn.$a0").string(), "system.posix_acl_access"), std::nullopt);
  struct stat old_info;
  struct stat new_info;
  ASSERT_EQ(stat(old_file.c_str(), &old_info), 0);
  ASSERT_EQ(stat((temp_ / "varn.$a0").c_str(), &new_info), 0);
  // With an ACL, the group bits of the mode show the ACL's mask. Removing the ACL must leave the
  // old file's plain group bits there and not the mask.
  EXPECT_EQ(new_info.st_mode & 07777, old_info.st_mode & 07777);
}
// of a silent pipe, and ends as it does at a stop signal; once one has come,
// no later write waits either.
TEST_F(RealDiskTest, StopSignalEndsAWriteToAFullPipe) {
  testing_support::CaughtStopSignals caught;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Asks for a small pipe so that it is soon full.
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  // The pipe is filled without blocking, so the loop below ends with a failed write once there is
  // no room. Afterwards the flag has to go again: with it, the disk's write would fail at once
  // instead of waiting.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  while (write(ends[1], "x", 1) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  {
    StandardDescriptorSwap swap_output(STDOUT_FILENO, ends[1]);
    auto output = disk_.Open("", OpenMode::kCreateWrite);
    ASSERT_TRUE(output.ok());
    Result<std::size_t> written = std::size_t{0};
    {
      SignalSender sender(SIGTERM);
      written = disk_.Write(*output, AsBytes("\x1b[0;36m Nodes around here\r\n"));
    }
    EXPECT_EQ(written.host_errno(), EINTR);
    EXPECT_EQ(TakeStopSignal(), SIGTERM);
    // No sender is running now and nobody reads the pipe, so a write that waited would hang here.
    // The time limit tells an answer at once from one that needed some other event.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(disk_.Write(*output, AsBytes("footer")).host_errno(), EINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(disk_.Close(*output).ok());
  }
  close(ends[0]);
  close(ends[1]);
}

// Each kind of failure with the cause that the report of it names.
TEST_F(RealDiskTest, EveryFailureCarriesItsCause) {
  WriteFile(temp_ / "data" / "present.txt", "here");
  WriteFile(temp_ / "READONLY.BBS", "keep");
  fs::permissions(temp_ / "READONLY.BBS", fs::perms(0444));
  fs::create_directories(temp_ / "Sub");
  // The target is relative to the link's own directory, so the link leads to itself.
  fs::create_symlink("loop", temp_ / "loop");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Stays in place to the end of the test, since cases with an empty path read this pipe. The
  // descriptor at the standard number is a reference of its own, so closing ends[0] further down
  // does not disturb it.
  StandardDescriptorSwap swap_input(STDIN_FILENO, ends[0]);

  // Returns a function instead of running the open, so that the cases fail one by one in the loop
  // below. Path and mode are captured by value because the parameters are gone by then.
  auto open_error = [this](const std::string& path, OpenMode mode) {
    return [this, path, mode] {
      auto handle = disk_.Open(path, mode);
      if (handle.ok()) {
        (void)disk_.Close(*handle);
      }
      return handle.status();
    };
  };
  // The failure of `operation` on the file opened for `mode`.
  auto on_open_file = [this](const std::string& path, OpenMode mode,
                             const std::function<Status(FileHandle)>& operation) {
    return [this, path, mode, operation] {
      auto handle = disk_.Open(path, mode);
      if (!handle.ok()) {
        // Each case expects a real error, so kNoError cannot pass for the failure under test.
        return Status(kNoError);  // reported as a mismatch below
      }
      Status status = operation(*handle);
      (void)disk_.Close(*handle);
      return status;
    };
  };
  std::byte buffer[8] = {};
  struct CauseCase {
    const char* what;
    std::function<Status()> fail;
    ErrorNumber error;
    std::string text;
  };
  const std::vector<CauseCase> cases = {
      {"missing file", open_error("data\\missing.txt", OpenMode::kRead), kFileNotFound,
       "No such file or directory"},
      {"missing directory", open_error("nodir\\file.txt", OpenMode::kCreateWrite), kPathNotFound,
       "No such file or directory"},
      {"a file as a directory", open_error("data\\present.txt\\file.txt", OpenMode::kRead), kPathNotFound,
       "Not a directory"},
      {"directory read", open_error("sub", OpenMode::kRead), kAccessDenied, "Is a directory"},
      {"directory created", open_error("Sub", OpenMode::kCreateWrite), kAccessDenied, "Is a directory"},
      {"read-only opened", open_error("readonly.bbs", OpenMode::kReadWrite), kAccessDenied,
       "read-only (no write permission bit)"},
      {"read-only created", open_error("READONLY.BBS", OpenMode::kCreateWrite), kAccessDenied,
       "read-only (no write permission bit)"},
      {"name with a NUL", open_error(std::string("data\0x", 6), OpenMode::kRead), kFileNotFound,
       "the name holds a NUL byte"},
      {"new name taken", open_error("DATA\\PRESENT.TXT", OpenMode::kCreateNewReadWrite), kFileExists,
       "File exists"},
      {"a link to itself", [this] { return disk_.SameFile("loop", "data\\present.txt").status(); },
       kAccessDenied, "Too many levels of symbolic links"},
      {"seek on a pipe", on_open_file("", OpenMode::kRead, [this](FileHandle f) { return disk_.Seek(f, 5); }),
       kAccessDenied, "Illegal seek"},
      {"write to a file opened for reading",
       on_open_file("data\\present.txt", OpenMode::kRead,
                    [this, &buffer](FileHandle f) { return disk_.Write(f, buffer).status(); }),
       kFileNotOpen, "Bad file descriptor"},
      {"read of a file opened for writing",
       on_open_file("data\\new.txt", OpenMode::kCreateWrite,
                    [this, &buffer](FileHandle f) { return disk_.Read(f, buffer).status(); }),
       kFileNotOpen, "Bad file descriptor"},
      {"read of a closed handle", [this, &buffer] { return disk_.Read(FileHandle{9999}, buffer).status(); },
       kFileNotOpen, "not open"},
      {"close of a closed handle", [this] { return disk_.Close(FileHandle{9999}); }, kFileNotOpen,
       "not open"},
      {"lock holder of a closed handle", [this] { return disk_.LockHolder(FileHandle{9999}).status(); },
       kFileNotOpen, "not open"},
      {"new text name taken", open_error("DATA\\PRESENT.TXT", OpenMode::kCreateNewWrite), kFileExists,
       "File exists"},
      {"rename into another directory",
       [this] { return disk_.Rename("data\\present.txt", "sub\\present.txt"); }, kAccessDenied,
       "Invalid cross-device link"},
      {"rename of a directory", [this] { return disk_.Rename("sub", "sub2"); }, kAccessDenied,
       "Is a directory"},
      {"rename to a name with a NUL",
       [this] { return disk_.Rename("data\\present.txt", std::string("x\0y", 3)); }, kFileNotFound,
       "the name holds a NUL byte"},
      {"remove of a read-only file", [this] { return disk_.Remove("readonly.bbs"); }, kAccessDenied,
       "read-only (no write permission bit)"},
      {"remove of a missing file", [this] { return disk_.Remove("data\\missing.txt"); }, kFileNotFound,
       "No such file or directory"},
      {"directory sync in a missing directory", [this] { return disk_.SyncDirectoryOf("nodir\\file.txt"); },
       kPathNotFound, "No such file or directory"},
      {"new names under a file", [this] { return disk_.MayReplace("data\\present.txt\\x").status(); },
       kPathNotFound, "Not a directory"},
      {"kind of a closed handle", [this] { return disk_.KindOfOpen(FileHandle{9999}).status(); },
       kFileNotOpen, "not open"},
      {"attributes from a closed handle",
       on_open_file("data\\new.tmp", OpenMode::kCreateNewWrite,
                    [this](FileHandle f) { return disk_.CopyAttributes(f, FileHandle{9999}); }),
       kFileNotOpen, "not open"},
      {"attributes onto the standard output",
       on_open_file("", OpenMode::kCreateWrite, [this](FileHandle f) { return disk_.CopyAttributes(f, f); }),
       kAccessDenied, "Operation not permitted"},
      {"a FIFO written in place",
       [this] {
         // The FIFO is made within its case and right before the open, so the other cases run
         // without it.
         mkfifo((temp_ / "pipe.fif").c_str(), 0644);
         return disk_.Open("pipe.fif", OpenMode::kWriteInPlace).status();
       },
       kAccessDenied, "not a plain file"},
  };
  for (const CauseCase& test : cases) {
    SCOPED_TRACE(test.what);
    Status status = test.fail();
    EXPECT_EQ(status.error(), test.error);
    EXPECT_EQ(CauseText(status), test.text);
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(ReadFile(temp_ / "READONLY.BBS"), "keep");
}

// Where the host refuses by permission, which root passes over.
TEST_F(RealDiskTest, PermissionDeniedIsNamed) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root passes every permission check";
  }
  WriteFile(temp_ / "locked" / "list.bbs", "x");
  // Without search permission on the directory, nothing in it can be looked up, although the file
  // itself has ordinary permissions.
  fs::permissions(temp_ / "locked", fs::perms(0));
  auto handle = disk_.Open("locked\\list.bbs", OpenMode::kReadWrite);
  EXPECT_EQ(handle.error(), kAccessDenied);
  EXPECT_EQ(CauseText(handle.status()), "Permission denied");
}

// The reason of a full disk reaches the error that a short write becomes.
TEST_F(RealDiskTest, ShortWritesSayWhyTheyAreShort) {
  if (fs::exists("/dev/full")) {
    auto handle = disk_.Open("\\dev\\full", OpenMode::kReadWrite);
    ASSERT_TRUE(handle.ok());
    auto written = disk_.Write(*handle, AsBytes("a record"));
    ASSERT_TRUE(written.ok());
    // The write counts as successful but short, and the reason travels in the same result.
    // ShortWriteStatus turns that cause into the error a caller reports, so the cause has to be
    // taken from this very write.
    EXPECT_EQ(written.host_errno(), ENOSPC);
    EXPECT_EQ(ShortWriteStatus(written.cause()).error(), kDiskWriteError);
    EXPECT_TRUE(disk_.Close(*handle).ok());

    handle = disk_.Open("\\dev\\full", OpenMode::kCreateWrite);
    ASSERT_TRUE(handle.ok());
    written = disk_.Write(*handle, AsBytes("a line\r\n"));
    ASSERT_TRUE(written.ok());
    Status short_write = ShortWriteStatus(written.cause());
    EXPECT_EQ(short_write.error(), kDiskWriteError);
    EXPECT_EQ(CauseText(short_write), "No space left on device");
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }

  // The file-size limit, in this process for a moment: the writes that
  // reach it fail instead of ending the process.
  testing_support::CaughtStopSignals caught;
  auto handle = disk_.Open("list.bbs", OpenMode::kCreateNewReadWrite);
  ASSERT_TRUE(handle.ok());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered, so the saved value can be put back without special rights.
  limited.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto written = disk_.Write(*handle, AsBytes("more than ten bytes"));
  // Restored before anything is checked: a failed assertion in between would leave the limit in
  // force for the tests that follow.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_TRUE(written.ok());
  // The text has 19 bytes, of which "more than " fills the 10 allowed. The host reports such a
  // partial write without an error; the reason shows only when the rest is tried, and that reason
  // has to be in the cause.
  EXPECT_EQ(*written, 10u);
  EXPECT_EQ(CauseText(ShortWriteStatus(written.cause())), "File too large");
  EXPECT_TRUE(disk_.Close(*handle).ok());
}

// A standard stream that was closed when the program started has /dev/null
// in its place: it must still fail as the closed stream did, not read as
// empty or take the bytes as written.
TEST_F(RealDiskTest, StandardStreamsClosedAtTheStartStayClosed) {
  // The first two flags mark the standard input and the standard output as closed at the start.
  RealDisk disk(temp_.path(), ClosedStandardStreams{true, true, false});
  const fs::path stand_in = temp_ / "stand-in";
  WriteFile(stand_in, "not the input");
  // A working descriptor with content stands at both numbers during the test. A disk that used it
  // would read "not the input" or change the file, so either mistake would be visible.
  int fd = open(stand_in.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, fd);
    StandardDescriptorSwap swap_output(STDOUT_FILENO, fd);
    std::byte buffer[16];
    auto input = disk.Open("", OpenMode::kRead);
    // Opening still succeeds; the failure comes with the first read or write.
    ASSERT_TRUE(input.ok());
    auto read = disk.Read(*input, buffer);
    EXPECT_EQ(read.error(), kFileNotOpen);
    EXPECT_EQ(CauseText(read.status()), "closed when the program started");
    // Neither a terminal nor anything else.
    EXPECT_EQ(disk.KindOfOpen(*input).error(), kFileNotOpen);
    EXPECT_TRUE(disk.Close(*input).ok());

    for (OpenMode mode : kWritingModes) {
      SCOPED_TRACE(ModeName(mode));
      auto output = disk.Open("", mode);
      ASSERT_TRUE(output.ok());
      auto written = disk.Write(*output, AsBytes("a line\r\n"));
      EXPECT_EQ(written.error(), kFileNotOpen);
      EXPECT_EQ(written.cause(), Cause::kClosedAtStart);
      EXPECT_TRUE(disk.Close(*output).ok());
    }
  }
  close(fd);
  EXPECT_EQ(ReadFile(stand_in), "not the input");
}

// Makes `directory` the current one for the life of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~CurrentDirectory() { fs::current_path(saved_); }
  // A copy would switch back to the saved directory a second time, at a moment that no longer
  // fits.
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path saved_;
};

// The path a report names: the file that was found under another letter
// case, or the name as configured when there is none; relative as the user
// gave it when the disk works in the current directory.
TEST_F(RealDiskTest, HostPathForTheReports) {
  WriteFile(temp_ / "DATA" / "bbslist.bbs", "");
  const std::string absolute = (temp_ / "DATA").string();
  std::string absolute_dos = absolute + "\\BBSLIST.BBS";
  // Turns the whole absolute path into backslashes, so that the case also covers the part that
  // came from the host with slashes.
  std::replace(absolute_dos.begin(), absolute_dos.end(), '/', '\\');
  struct PathCase {
    std::string dos_path;
    std::string in_current_directory;  // for RealDisk(".")
    std::string in_given_directory;    // for RealDisk(temp)
  };
  // Components that exist take their spelling from the disk, and from the first missing one on the
  // given letters stay: "data\varn.ans" becomes DATA/varn.ans, "nodes\NODELIST.099" keeps both
  // names. Runs of separators shrink to one slash, while a leading "." is kept. An absolute path
  // gives the same result for both disks.
  const std::vector<PathCase> cases = {
      {"data\\BBSLIST.BBS", "DATA/bbslist.bbs", absolute + "/bbslist.bbs"},
      {"data\\varn.ans", "DATA/varn.ans", absolute + "/varn.ans"},
      {"nodes\\NODELIST.099", "nodes/NODELIST.099", temp_.path().string() + "/nodes/NODELIST.099"},
      {".\\data\\bbslist.bbs", "./DATA/bbslist.bbs", temp_.path().string() + "/./DATA/bbslist.bbs"},
      {absolute_dos, absolute + "/bbslist.bbs", absolute + "/bbslist.bbs"},
      // A NODEPATH that ends in a slash, and the backslash added to it.
      {"nodes/\\NODELIST.Z99", "nodes/NODELIST.Z99", temp_.path().string() + "/nodes/NODELIST.Z99"},
      {"nodes//\\\\NODELIST.Z99", "nodes/NODELIST.Z99", temp_.path().string() + "/nodes/NODELIST.Z99"},
      {"", "", ""},  // a standard stream: the caller names it
  };
  // A local object, so the old directory is current again before the fixture's temporary one is
  // destroyed. The disk on "." depends on it for its lookups.
  CurrentDirectory current(temp_.path());
  RealDisk here(".");
  for (const PathCase& test : cases) {
    SCOPED_TRACE(test.dos_path);
    EXPECT_EQ(here.HostPath(test.dos_path), test.in_current_directory);
    EXPECT_EQ(disk_.HostPath(test.dos_path), test.in_given_directory);
  }
}

TEST_F(RealDiskTest, OnlyATerminalIsATerminal) {
  WriteFile(temp_ / "nodelist.099", "text");
  auto file = disk_.Open("nodelist.099", OpenMode::kRead);
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(disk_.KindOfOpen(*file).value().terminal);
  EXPECT_TRUE(disk_.Close(*file).ok());
  EXPECT_EQ(disk_.KindOfOpen(*file).error(), kFileNotOpen);
  // A character device, but no terminal.
  auto null = disk_.Open("\\dev\\null", OpenMode::kRead);
  ASSERT_TRUE(null.ok());
  EXPECT_EQ(disk_.KindOfOpen(*null).value(), (FileKind{FileType::kCharacterDevice, false}));
  EXPECT_TRUE(disk_.Close(*null).ok());

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, ends[0]);
    auto input = disk_.Open("", OpenMode::kRead);
    ASSERT_TRUE(input.ok());
    EXPECT_FALSE(disk_.KindOfOpen(*input).value().terminal);
    EXPECT_TRUE(disk_.Close(*input).ok());
  }
  close(ends[0]);
  close(ends[1]);

  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // grantpt and unlockpt have to come before its other side can be opened by the name from
  // ptsname.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    StandardDescriptorSwap swap_input(STDIN_FILENO, terminal);
    auto input = disk_.Open("", OpenMode::kRead);
    ASSERT_TRUE(input.ok());
    const FileKind kind = disk_.KindOfOpen(*input).value();
    EXPECT_TRUE(kind.terminal);
    EXPECT_EQ(kind.type, FileType::kCharacterDevice);
    EXPECT_TRUE(disk_.Close(*input).ok());
  }
  close(terminal);
  close(master);
}

// Another process holds the list's lock: the disk names it while it holds
// it, and nobody once it has let go.
TEST_F(RealDiskTest, LockHolderIsTheProcessThatHoldsTheLock) {
  if (!fs::exists("/proc/locks")) {
    GTEST_SKIP() << "the host lists no locks";
  }
  const fs::path list = temp_ / "bbslist.bbs";
  WriteFile(list, "");
  // Two pipes set the order between the processes: through `locked` the child says that it has the
  // lock, and closing `finish` tells it to end. No step depends on a delay.
  int locked[2];
  int finish[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(finish), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int fd = open(list.c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
      _exit(1);
    }
    char byte = 'L';
    (void)!write(locked[1], &byte, 1);
    // The child has to close its own copy of the write end, or its read would not see end of file
    // when the parent closes the other.
    close(finish[1]);
    (void)!read(finish[0], &byte, 1);  // until the test closes its end
    _exit(0);
  }
  // With the parent's copy closed, a child that fails before it writes makes the read below return
  // 0 and the test fail, where it would otherwise wait for good.
  close(locked[1]);
  close(finish[0]);
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  close(locked[0]);

  auto handle = disk_.Open("BBSLIST.BBS", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok());
  // A lock held by someone else is an answer, false, and not an error.
  EXPECT_EQ(disk_.Lock(*handle, LockMode::kExclusive, LockWait::kNoWait).value(), false);
  EXPECT_EQ(disk_.LockHolder(*handle).value(), std::optional<int>(child));

  close(finish[1]);
  int status = 0;
  // Waiting for the child's end comes before the next question: the host drops the lock when the
  // process is gone, and until then the child could still be named.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(disk_.LockHolder(*handle).value(), std::nullopt);
  // Taken now: the holder is this process.
  EXPECT_EQ(disk_.Lock(*handle, LockMode::kExclusive, LockWait::kNoWait).value(), true);
  EXPECT_EQ(disk_.LockHolder(*handle).value(), std::optional<int>(getpid()));
  EXPECT_TRUE(disk_.Close(*handle).ok());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The names that CheckOpen and CheckNameChange are asked about: each made
// in a directory of its own, so that an open that creates a file leaves
// the next case as it was.
struct NameCase {
  // Not for display alone: WouldWait compares it with "a FIFO", so a change of that title also
  // changes which opens are tried.
  std::string title;
  std::string name;  // the DOS path opened, relative to the case's directory
  std::function<void(const fs::path&)> make;
};

// The list is built at the first call and then shared, so the index of a case stays the same for
// MakeNameCases and OpenDisagreements, which both form directory names from it.
const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> kCases = {
      {"a plain file", "LIST.BBS", [](const fs::path& dir) { WriteFile(dir / "LIST.BBS", "x"); }},
      {"a read-only file", "LIST.BBS",
       [](const fs::path& dir) {
         WriteFile(dir / "LIST.BBS", "x");
         fs::permissions(dir / "LIST.BBS", fs::perms(0444));
       }},
      {"a file that may be written only", "LIST.BBS",
       [](const fs::path& dir) {
         WriteFile(dir / "LIST.BBS", "x");
         fs::permissions(dir / "LIST.BBS", fs::perms(0222));
       }},
      {"a name in another letter case", "list.bbs",
       [](const fs::path& dir) { WriteFile(dir / "LIST.BBS", "x"); }},
      {"a missing name", "LIST.BBS", [](const fs::path&) {}},
      {"a name in a missing directory", "NODIR\\LIST.BBS", [](const fs::path&) {}},
      {"a name below a file", "FILE\\LIST.BBS", [](const fs::path& dir) { WriteFile(dir / "FILE", "x"); }},
      {"a directory", "LIST.BBS", [](const fs::path& dir) { fs::create_directories(dir / "LIST.BBS"); }},
      {"a FIFO", "LIST.BBS",
       [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "LIST.BBS").c_str(), 0666), 0); }},
      {"a link to a file", "LIST.BBS",
       [](const fs::path& dir) {
         WriteFile(dir / "TARGET", "x");
         fs::create_symlink("TARGET", dir / "LIST.BBS");
       }},
      {"a link that leads nowhere", "LIST.BBS",
       [](const fs::path& dir) { fs::create_symlink("MISSING", dir / "LIST.BBS"); }},
      {"a link to a directory", "LIST.BBS",
       [](const fs::path& dir) {
         fs::create_directories(dir / "SUB");
         fs::create_symlink("SUB", dir / "LIST.BBS");
       }},
      {"a missing name in a directory without write permission", "RO\\LIST.BBS",
       [](const fs::path& dir) {
         fs::create_directories(dir / "RO");
         fs::permissions(dir / "RO", fs::perms(0555));
       }},
      {"a file in a directory without write permission", "RO\\LIST.BBS",
       [](const fs::path& dir) {
         WriteFile(dir / "RO" / "LIST.BBS", "x");
         fs::permissions(dir / "RO", fs::perms(0555));
       }},
      {"a name with a NUL", std::string("LIST\0BBS", 8), [](const fs::path&) {}},
  };
  return kCases;
}

// An open that would wait for the other end of a FIFO is not tried.
bool WouldWait(const NameCase& c, OpenMode mode) {
  // Opening the FIFO to read or to write waits for a partner. The other modes return at once:
  // kReadWrite is both ends itself, kReadPlain and kWriteInPlace refuse a FIFO, and the rest need
  // a free name.
  return c.title == "a FIFO" && (mode == OpenMode::kRead || mode == OpenMode::kCreateWrite);
}

// Every case made for every mode under `root`, in directories that another
// user may enter and write; the directory of case `i` and mode `m` is
// "i-m".
void MakeNameCases(const fs::path& root) {
  fs::create_directories(root);
  fs::permissions(root, fs::perms(0777));
  for (std::size_t i = 0; i < NameCases().size(); ++i) {
    // 15 cases times 8 modes give 120 directories. "8-0", for example, holds the FIFO for kRead.
    for (std::size_t m = 0; m < kAllModes.size(); ++m) {
      const fs::path dir = root / (std::to_string(i) + "-" + std::to_string(m));
      fs::create_directories(dir);
      // Set apart from the creation, whose mode the umask would reduce. It comes before `make`,
      // which may then close a directory of its own below this one.
      fs::permissions(dir, fs::perms(0777));
      NameCases()[i].make(dir);
    }
  }
}

// Where CheckOpen's answer differs from what the open then does, one line
// each; the opens are made.
std::vector<std::string> OpenDisagreements(const fs::path& root) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < NameCases().size(); ++i) {
    const NameCase& c = NameCases()[i];
    for (std::size_t m = 0; m < kAllModes.size(); ++m) {
      const OpenMode mode = kAllModes[m];
      if (WouldWait(c, mode)) {
        continue;
      }
      RealDisk disk(root / (std::to_string(i) + "-" + std::to_string(m)));
      // The check has to run before the open, which may change the very thing asked about: after
      // kCreateNewWrite has made a missing name, a check would find it taken.
      const Status checked = disk.CheckOpen(c.name, mode);
      auto opened = disk.Open(c.name, mode);
      if (opened.ok()) {
        (void)disk.Close(*opened);
      }
      // Error and cause must both agree, since two refusals can share kAccessDenied and still have
      // different reasons. Differences are returned as lines and not asserted, so the function
      // also works in the child of AsNobody.
      if (checked.error() != opened.error() || checked.cause() != opened.cause()) {
        found.push_back(c.title + ", " + ModeName(mode) + ": CheckOpen says " +
                        std::to_string(checked.error()) + " (" + CauseText(checked) + "), Open " +
                        std::to_string(opened.error()) + " (" + CauseText(opened.status()) + ")");
      }
    }
  }
  return found;
}

// Lets a test compare all disagreements with an empty text, so that a failure prints the complete
// list.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// CheckOpen answers what the open would: for this user, and (run as root)
// for a user whom the permissions keep out.
TEST_F(RealDiskTest, CheckOpenAnswersWhatTheOpenGets) {
  MakeNameCases(temp_ / "mine");
  EXPECT_EQ(Joined(OpenDisagreements(temp_ / "mine")), "");

  fs::permissions(temp_.path(), fs::perms(0755));
  // A new tree for the second user, because the opens of the first run have created files in
  // "mine" and changed the starting point.
  MakeNameCases(temp_ / "others");
  const int code = AsNobody([this] {
    const std::vector<std::string> found = OpenDisagreements(temp_ / "others");
    // The lines go to stderr because the exit code, a single number, is all that AsNobody returns
    // from the child.
    std::fputs(Joined(found).c_str(), stderr);
    return found.empty() ? 0 : 1;
  });
  if (code == -1) {
    GTEST_SKIP() << "not root: cannot try another user";
  }
  EXPECT_EQ(code, 0) << "see the lines above";
}

// CheckOpen opens nothing: a FIFO's reader is not woken, no file is made
// or emptied, and no time of a file changes.
TEST_F(RealDiskTest, CheckOpenChangesNothing) {
  WriteFile(temp_ / "LIST.BBS", "records");
  ASSERT_EQ(mkfifo((temp_ / "PIPE").c_str(), 0666), 0);
  // A reader that waits for a writer: the check must not be one.
  const int reader = open((temp_ / "PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct stat before;
  ASSERT_EQ(stat((temp_ / "LIST.BBS").c_str(), &before), 0);
  for (OpenMode mode : kAllModes) {
    // An existing file, a free name and a FIFO in 8 modes make 24 checks. Real opens in the same
    // modes would empty LIST.BBS, create NEW.BBS or wait on the FIFO.
    for (const char* name : {"LIST.BBS", "NEW.BBS", "PIPE"}) {
      (void)disk_.CheckOpen(name, mode);
    }
  }
  (void)disk_.CheckNameChange("LIST.BBS");
  struct stat after;
  ASSERT_EQ(stat((temp_ / "LIST.BBS").c_str(), &after), 0);
  EXPECT_EQ(ReadFile(temp_ / "LIST.BBS"), "records");
  // The modification time would move with a write, the change time also with new permissions or
  // links.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(NamesIn(temp_.path()), (std::vector<std::string>{"LIST.BBS", "PIPE"}));
  char byte;
  // No writer ever came: a read finds the FIFO empty and unopened (EOF).
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
}

// CheckNameChange answers what a removal meets in the directory: for a
// plain file that Remove itself would take, what the host says.
TEST_F(RealDiskTest, CheckNameChangeAnswersWhatARemovalGets) {
  fs::permissions(temp_.path(), fs::perms(0755));
  struct Case {
    std::string title;
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  // The other user meets three results: OPEN lets the file go, CLOSED has no write bit, and STICKY
  // is writable but protects root's file. Root passes all three, so the first run mainly compares
  // the successes and the two names that lead nowhere.
  const std::vector<Case> cases = {
      {"a file in an open directory", "OPEN\\LIST.JNL",
       [](const fs::path& dir) {
         WriteFile(dir / "OPEN" / "LIST.JNL", "x");
         fs::permissions(dir / "OPEN", fs::perms(0777));
       }},
      {"a file in a closed directory", "CLOSED\\LIST.JNL",
       [](const fs::path& dir) {
         WriteFile(dir / "CLOSED" / "LIST.JNL", "x");
         fs::permissions(dir / "CLOSED", fs::perms(0555));
       }},
      {"root's file in a sticky directory", "STICKY\\LIST.JNL",
       [](const fs::path& dir) {
         WriteFile(dir / "STICKY" / "LIST.JNL", "x");
         fs::permissions(dir / "STICKY", fs::perms(01777));
       }},
      {"a missing directory", "NODIR\\LIST.JNL", [](const fs::path&) {}},
      {"the empty name", "", [](const fs::path&) {}},
  };
  auto disagreements = [&cases](const fs::path& root) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      RealDisk disk(root / std::to_string(i));
      // Asked before the Remove, which takes the file away and would leave the check a different
      // directory.
      const Status checked = disk.CheckNameChange(cases[i].name);
      const Status removed = disk.Remove(cases[i].name);
      if (checked.error() != removed.error() || checked.cause() != removed.cause()) {
        found.push_back(cases[i].title + ": CheckNameChange says " + CauseText(checked) + ", Remove " +
                        CauseText(removed));
      }
    }
    return found;
  };
  auto make = [&cases](const fs::path& root) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      fs::create_directories(root / std::to_string(i));
      fs::permissions(root / std::to_string(i), fs::perms(0777));
      cases[i].make(root / std::to_string(i));
    }
  };
  make(temp_ / "mine");
  EXPECT_EQ(Joined(disagreements(temp_ / "mine")), "");
  // Made anew, since the removals of the first run have taken files out of "mine".
  make(temp_ / "others");
  const int code = AsNobody([&] {
    const std::vector<std::string> found = disagreements(temp_ / "others");
    std::fputs(Joined(found).c_str(), stderr);
    return found.empty() ? 0 : 1;
  });
  if (code == -1) {
    GTEST_SKIP() << "not root: cannot try another user";
  }
  EXPECT_EQ(code, 0) << "see the lines above";
}

// A shared lock stands beside other shared ones; an exclusive one waits
// for them, and they for it.
TEST_F(RealDiskTest, SharedLocksStandSideBySide) {
  WriteFile(temp_ / "LIST.BBS", "x");
  auto first = disk_.Open("LIST.BBS", OpenMode::kRead);
  auto second = disk_.Open("LIST.BBS", OpenMode::kRead);
  auto writer = disk_.Open("LIST.BBS", OpenMode::kReadWrite);
  ASSERT_TRUE(first.ok() && second.ok() && writer.ok());
  // Shared locks are asked for on handles opened for reading, the exclusive one on a handle opened
  // for both.
  EXPECT_TRUE(disk_.Lock(*first, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_TRUE(disk_.Lock(*second, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_FALSE(disk_.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  // The test has no unlock call: closing a handle releases its lock. The exclusive request
  // succeeds only once both readers are closed, since one remaining shared lock is enough to
  // refuse it.
  ASSERT_TRUE(disk_.Close(*first).ok());
  ASSERT_TRUE(disk_.Close(*second).ok());
  EXPECT_TRUE(disk_.Lock(*writer, LockMode::kExclusive, LockWait::kNoWait).value());
  auto reader = disk_.Open("LIST.BBS", OpenMode::kRead);
  ASSERT_TRUE(reader.ok());
  // The refused request leaves the reader's handle usable, and the same call succeeds after the
  // writer is closed.
  EXPECT_FALSE(disk_.Lock(*reader, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_TRUE(disk_.Close(*writer).ok());
  EXPECT_TRUE(disk_.Lock(*reader, LockMode::kShared, LockWait::kNoWait).value());
  EXPECT_TRUE(disk_.Close(*reader).ok());
}

}  // namespace
}  // namespace platform
