#include "platform/real_disk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

const std::vector<OpenMode> kAllModes = {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreateReadWrite,
                                         OpenMode::kCreateWrite};
const std::vector<OpenMode> kWritingModes = {OpenMode::kReadWrite, OpenMode::kCreateReadWrite,
                                             OpenMode::kCreateWrite};

std::string ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "read";
    case OpenMode::kReadWrite:
      return "read-write";
    case OpenMode::kCreateReadWrite:
      return "create read-write";
    case OpenMode::kCreateWrite:
      return "create write";
  }
  return "?";
}

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RealDiskTest : public testing::Test {
 protected:
  // The whole content of `path` read through the disk.
  std::string ReadThroughDisk(const std::string& path) {
    auto handle = disk_.Open(path, OpenMode::kRead);
    EXPECT_TRUE(handle.ok()) << path << ": error " << handle.error();
    if (!handle.ok()) return "<not opened>";
    std::string content;
    std::byte buffer[64];
    while (true) {
      auto n = disk_.Read(*handle, buffer);
      EXPECT_TRUE(n.ok());
      if (!n.ok() || *n == 0) break;
      content.append(reinterpret_cast<const char*>(buffer), *n);
    }
    EXPECT_TRUE(disk_.Close(*handle).ok());
    return content;
  }

  void WriteThroughDisk(const std::string& path, OpenMode mode, const std::string& content) {
    auto handle = disk_.Open(path, mode);
    ASSERT_TRUE(handle.ok()) << path << ": error " << handle.error();
    auto written = disk_.Write(*handle, AsBytes(content));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, content.size());
    EXPECT_TRUE(disk_.Close(*handle).ok());
  }

  ErrorNumber OpenError(const std::string& path, OpenMode mode) {
    auto handle = disk_.Open(path, mode);
    if (handle.ok()) (void)disk_.Close(*handle);
    return handle.error();
  }

  testing_support::TempDir temp_;
  RealDisk disk_{temp_.path()};
};

TEST_F(RealDiskTest, BackslashesAreReadAsSlashes) {
  WriteFile(temp_ / "data" / "sub" / "file.txt", "content");
  EXPECT_EQ(ReadThroughDisk("data\\sub\\file.txt"), "content");
  EXPECT_EQ(ReadThroughDisk("data/sub\\file.txt"), "content");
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
  EXPECT_EQ(ReadThroughDisk("dir\\FILE.txt"), "upper");  // no exact match: FILE.TXT < File.txt < file.txt
  EXPECT_EQ(ReadThroughDisk("dIR\\file.txt"), "in DIR");  // DIR < Dir < dir
  EXPECT_EQ(disk_.HostPath("dIR\\fILE.TXT"), (temp_.path() / "DIR" / "file.txt").string());
}

TEST_F(RealDiskTest, CreateReusesCaseVariantOfFileAndDirectory) {
  for (OpenMode mode : {OpenMode::kCreateReadWrite, OpenMode::kCreateWrite}) {
    SCOPED_TRACE(ModeName(mode));
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / "DATA" / "BBSLIST.BBS", "old content, longer than the new");
    auto handle = disk.Open("data\\bbslist.bbs", mode);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    ASSERT_TRUE(disk.Write(*handle, AsBytes("new")).ok());
    EXPECT_TRUE(disk.Close(*handle).ok());
    EXPECT_EQ(NamesIn(temp.path()), std::vector<std::string>{"DATA"});
    EXPECT_EQ(NamesIn(temp / "DATA"), std::vector<std::string>{"BBSLIST.BBS"});
    EXPECT_EQ(ReadFile(temp / "DATA" / "BBSLIST.BBS"), "new");

    // A new file goes into the existing directory under its other case.
    handle = disk.Open("data\\varn.ans", mode);
    ASSERT_TRUE(handle.ok()) << "error " << handle.error();
    EXPECT_TRUE(disk.Close(*handle).ok());
    EXPECT_EQ(NamesIn(temp / "DATA"), (std::vector<std::string>{"BBSLIST.BBS", "varn.ans"}));
  }
}

// The tests run as root here, whom the host would let write anything: the
// read-only attribute must hold on its own.
TEST_F(RealDiskTest, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  WriteFile(temp_ / "CONFIG.BBS", "keep this");
  fs::permissions(temp_ / "CONFIG.BBS", fs::perms(0444));
  for (const std::string& name : {std::string("CONFIG.BBS"), std::string("config.bbs")}) {
    for (OpenMode mode : kWritingModes) {
      SCOPED_TRACE(name + ", " + ModeName(mode) + (geteuid() == 0 ? ", as root" : ""));
      EXPECT_EQ(OpenError(name, mode), kAccessDenied);
    }
  }
  EXPECT_EQ(ReadThroughDisk("config.bbs"), "keep this");
  EXPECT_EQ(ReadFile(temp_ / "CONFIG.BBS"), "keep this");
  EXPECT_EQ(NamesIn(temp_.path()), std::vector<std::string>{"CONFIG.BBS"});
}

TEST_F(RealDiskTest, AnyWriteBitMakesTheFileWritable) {
  for (auto mode : {0644, 0200, 0020, 0002}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    testing_support::TempDir temp;
    RealDisk disk(temp.path());
    WriteFile(temp / "list.bbs", "x");
    fs::permissions(temp / "list.bbs", fs::perms(mode));
    if (geteuid() != 0 && (mode & 0200) == 0) continue;  // the host itself refuses others
    auto handle = disk.Open("list.bbs", OpenMode::kReadWrite);
    EXPECT_TRUE(handle.ok()) << "error " << handle.error();
    if (handle.ok()) {
      EXPECT_TRUE(disk.Close(*handle).ok());
    }
  }
}

TEST_F(RealDiskTest, DirectoryCannotBeOpenedAsFile) {
  fs::create_directories(temp_ / "Sub" / "deeper");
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
      std::replace(shown.begin(), shown.end(), '\0', '@');
      SCOPED_TRACE(shown + ", " + ModeName(mode));
      EXPECT_EQ(OpenError(test.path, mode), test.expected);
    }
  }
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
  ASSERT_GT(dos_path.size(), 79u);
  WriteFile(host_path / "bbslist.bbs", "deep");
  EXPECT_EQ(ReadThroughDisk(dos_path), "deep");
  WriteThroughDisk(dos_path + ".new", OpenMode::kCreateWrite, "new");
  EXPECT_EQ(ReadFile(host_path / "bbslist.bbs.new"), "new");
}

TEST_F(RealDiskTest, TooManyOpenFilesIsError4) {
  WriteFile(temp_ / "list.bbs", "x");
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Only in the child: open until the lowered limit is reached.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(200);
    for (int i = 0; i < 64; ++i) {
      auto handle = disk_.Open("list.bbs", i % 2 == 0 ? OpenMode::kRead : OpenMode::kReadWrite);
      if (!handle.ok()) _exit(handle.error());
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
  StandardDescriptorSwap(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
    std::fflush(nullptr);
    dup2(replacement, standard_);
  }
  ~StandardDescriptorSwap() {
    dup2(saved_, standard_);
    close(saved_);
  }
  StandardDescriptorSwap(const StandardDescriptorSwap&) = delete;
  StandardDescriptorSwap& operator=(const StandardDescriptorSwap&) = delete;

 private:
  int standard_;
  int saved_;
};

bool DescriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(RealDiskTest, EmptyPathIsStandardInputAndStandardOutput) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "typed in", 8), 8);
  close(input[1]);
  const fs::path output_file = temp_ / "stdout.txt";
  int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(output, 0);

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
      if (n.ok()) read_back.assign(reinterpret_cast<const char*>(buffer), *n);
      (void)disk_.Close(*reading);
    }
    if (writing.ok()) {
      (void)disk_.Write(*writing, AsBytes("\xC4 untranslated\r\n"));
      output_close = disk_.Close(*writing);
    }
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
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Record files write through: the write itself comes back short.
  auto handle = disk_.Open("\\dev\\full", OpenMode::kReadWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  auto written = disk_.Write(*handle, AsBytes("a record"));
  ASSERT_TRUE(written.ok()) << "error " << written.error();
  EXPECT_LT(*written, 8u);
  EXPECT_TRUE(disk_.Close(*handle).ok());

  // A text file is written behind its buffer: the full disk shows when the
  // buffer goes out, at the latest at the close.
  handle = disk_.Open("\\dev\\full", OpenMode::kCreateWrite);
  ASSERT_TRUE(handle.ok()) << "error " << handle.error();
  written = disk_.Write(*handle, AsBytes("a line\r\n"));
  ASSERT_TRUE(written.ok()) << "error " << written.error();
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
    RealDisk disk(temp_.path());
    auto open = disk.Open("open.asc", OpenMode::kCreateWrite);
    ASSERT_TRUE(open.ok());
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
  for (FileHandle stale : {*handle, FileHandle{9999}}) {
    SCOPED_TRACE("handle " + std::to_string(stale));
    std::byte buffer[4];
    EXPECT_EQ(disk_.Read(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Write(stale, buffer).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Seek(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Size(stale).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Truncate(stale, 0).error(), kFileNotOpen);
    EXPECT_EQ(disk_.Close(stale).error(), kFileNotOpen);
  }
}

TEST(ErrorNumberFor, HostErrorsMapToDosNumbers) {
  testing_support::TempDir temp;
  struct Mapping {
    int host_errno;
    ErrorNumber expected;
  };
  const std::vector<Mapping> mappings = {
      {ENOENT, kFileNotFound},     {ENOTDIR, kPathNotFound},  {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},   {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},      {EISDIR, kAccessDenied},   {EIO, kAccessDenied},
      {ELOOP, kAccessDenied},      {EBADF, kFileNotOpen},     {EINVAL, kAccessDenied},
  };
  for (const Mapping& mapping : mappings) {
    SCOPED_TRACE(std::string("errno ") + std::to_string(mapping.host_errno));
    EXPECT_EQ(ErrorNumberFor(mapping.host_errno), mapping.expected);
  }
}

}  // namespace
}  // namespace platform
