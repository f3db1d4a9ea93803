// A run whose append to the BBS list meets a full file system: the record
// that fits only in part must not stay in the list.

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ReadFile;
using testing_support::RunProgramBinary;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kRecordSize = 345;

// A small tmpfs of its own, mounted for one test and unmounted after it.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    page_size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mount_point_ = dir_ / "small";
    std::filesystem::create_directories(mount_point_);
    const std::string options = "size=" + std::to_string(16 * page_size_);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); this test needs root or CAP_SYS_ADMIN";
    }
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_) {
      umount2(mount_point_.c_str(), MNT_DETACH);
    }
  }

  // Writes to a file until the file system takes no more, then gives
  // `pages_left` pages back.
  void FillUp(std::size_t pages_left = 0) {
    const std::filesystem::path file = mount_point_ / "filler";
    {
      std::ofstream filler(file, std::ios::binary);
      const std::string chunk(page_size_, 'F');
      while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        filler.flush();
      }
    }
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - pages_left * page_size_);
  }

  std::uint64_t FreeBytes() const {
    struct statvfs info {};
    statvfs(mount_point_.c_str(), &info);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

  TempDir dir_;
  std::filesystem::path mount_point_;
  std::size_t page_size_ = 4096;
  bool mounted_ = false;
};

TEST_F(FullFileSystem, AppendThatOnlyPartlyFitsIsCutBackAndEndsWithError101) {
  // So many records that the list's last page has room for part of one
  // more record only; once the rest of the file system is filled, the next
  // append breaks off inside the record.
  std::size_t records = 1;
  while ((records * kRecordSize) % page_size_ <= page_size_ - kRecordSize) {
    ++records;
  }
  std::string list;
  for (std::size_t i = 0; i < records; ++i) {
    list += ListRecordBytes("Board " + std::to_string(i), "Sysop", "49-89-90" + std::to_string(1000 + i),
                            static_cast<unsigned char>(i));
  }
  WriteFile(mount_point_ / "bbslist.bbs", list);
  WriteFile(mount_point_ / "config.bbs", BbsConfigBytes());
  WriteFile(mount_point_ / "darudazo.cfg", Dos("NODELIST nodes.txt\nMYNET 512\nNOANSISTUFF\n"));
  WriteFile(mount_point_ / "nodes.txt", Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                            ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA\n") +
                                            "\x1A");
  FillUp();
  ASSERT_EQ(FreeBytes(), 0u) << "the file system could not be filled";

  const testing_support::Outcome outcome = RunProgramBinary(mount_point_);

  EXPECT_EQ(outcome.exit_code, 101) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 101 at "), std::string::npos) << outcome.console;
  const std::string after = ReadFile(mount_point_ / "bbslist.bbs");
  EXPECT_EQ(after.size() % kRecordSize, 0u) << "a partial record was left in the list";
  EXPECT_EQ(after.size(), list.size());
  EXPECT_TRUE(after == list) << "the records from before the run were changed";
}

// The display lists are the last to reach the disk: when it is full by
// then, the run must still end with error 101, not report success over
// lists cut short; it has not finished, so its records are taken back and
// no display list or temporary is left.
TEST_F(FullFileSystem, DisplayListsThatDoNotFitEndTheRunWithError101) {
  WriteFile(mount_point_ / "bbslist.bbs", "");
  WriteFile(mount_point_ / "config.bbs", BbsConfigBytes());
  WriteFile(mount_point_ / "darudazo.cfg", Dos("NODELIST nodes.txt\nMYNET 512\n"));
  WriteFile(mount_point_ / "nodes.txt", Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                            ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA\n"
                                            ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,9600,CM\n") +
                                            "\x1A");
  // Room for the two new records and the list's journal, which the run
  // keeps while it appends, none for the lists.
  FillUp(2);
  ASSERT_EQ(FreeBytes(), 2 * page_size_);

  const testing_support::Outcome outcome = RunProgramBinary(mount_point_);

  EXPECT_EQ(outcome.exit_code, 101) << outcome.console;
  EXPECT_NE(outcome.console.find("Runtime error 101 at "), std::string::npos) << outcome.console;
  EXPECT_EQ(outcome.console.find("Finished."), std::string::npos) << outcome.console;
  EXPECT_EQ(ReadFile(mount_point_ / "bbslist.bbs").size(), 0u);
  for (const char* name : {"varn.ans", "varn.asc", "varn.$an", "varn.$as", "bbslist.jnl"}) {
    EXPECT_FALSE(std::filesystem::exists(mount_point_ / name)) << name;
  }
}

}  // namespace
