#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace platform {
namespace {

// What a child process that started with some standard descriptors closed
// finds after the guard.
struct Findings {
  ClosedStandardStreams closed;
  bool on_null[3] = {};    // the descriptor is /dev/null now
  bool unchanged[3] = {};  // the descriptor is the one it inherited
  int next_file = -1;      // the number a file opened afterwards gets
  bool readable = false;   // a descriptor 0 that was closed reads as /dev/null
  bool writable[3] = {};   // descriptors 1 and 2 can be written
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Runs the guard in a child that closes `to_close` first.
Findings GuardInChild(const std::vector<int>& to_close, const std::string& some_file) {
  struct stat null_info {};
  EXPECT_EQ(stat("/dev/null", &null_info), 0);
  struct stat inherited[3] = {};
  for (int fd = 0; fd < 3; ++fd) {
    fstat(fd, &inherited[fd]);
  }
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after a fork, down to the report's write.
    for (int fd : to_close) {
      close(fd);
    }
    Findings found;
    found.closed = GuardStandardDescriptors();
    for (int fd = 0; fd < 3; ++fd) {
      struct stat now {};
      if (fstat(fd, &now) == 0) {
        found.on_null[fd] = SameFile(now, null_info);
        found.unchanged[fd] = SameFile(now, inherited[fd]);
      }
    }
    found.next_file = open(some_file.c_str(), O_RDONLY);
    char byte;
    // /dev/null reads as empty; an inherited input might wait.
    found.readable = !found.closed.input || read(STDIN_FILENO, &byte, 1) == 0;
    found.writable[1] = write(STDOUT_FILENO, "", 0) == 0;
    found.writable[2] = write(STDERR_FILENO, "", 0) == 0;
    (void)!write(report[1], &found, sizeof found);
    _exit(0);
  }
  close(report[1]);
  Findings found;
  EXPECT_EQ(read(report[0], &found, sizeof found), static_cast<ssize_t>(sizeof found));
  close(report[0]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return found;
}

// A closed standard descriptor gets /dev/null before any file is opened,
// so no file takes its number; an open one stays as it was; the guard says
// which were closed.
TEST(GuardStandardDescriptors, PutsDevNullOnEachClosedOneAndSaysWhich) {
  testing_support::TempDir temp;
  testing_support::WriteFile(temp / "bbslist.bbs", "records");
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& to_close : cases) {
    std::string name = "closed:";
    for (int fd : to_close) {
      name += " " + std::to_string(fd);
    }
    SCOPED_TRACE(name);
    const Findings found = GuardInChild(to_close, (temp / "bbslist.bbs").string());
    const bool closed[3] = {found.closed.input, found.closed.output, found.closed.error};
    for (int fd = 0; fd < 3; ++fd) {
      SCOPED_TRACE("descriptor " + std::to_string(fd));
      const bool was_closed = std::find(to_close.begin(), to_close.end(), fd) != to_close.end();
      EXPECT_EQ(closed[fd], was_closed);
      if (was_closed) {
        EXPECT_TRUE(found.on_null[fd]);
      } else {
        EXPECT_TRUE(found.unchanged[fd]);
      }
    }
    EXPECT_GT(found.next_file, 2) << "a file took the number of a standard stream";
    EXPECT_TRUE(found.readable);
    EXPECT_TRUE(found.writable[1]);
    EXPECT_TRUE(found.writable[2]);
  }
}

}  // namespace
}  // namespace platform
