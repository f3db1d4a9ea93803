/*
 * Checks how a run ends early: which exit code the thrown Stop carries, and what reaches the
 * console text, the standard output and the notes. The tests call the stop functions on a
 * MemoryTerminal, which keeps these three apart, mostly through a Console that holds a reference
 * to it. File failures must leave a note and a run-time error report, the program's own stops a
 * console line and a note, and a pending break must win over a file failure.
 */
#include "run/stop.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "run/console.h"

namespace run {
namespace {

TEST(RuntimeErrorReport, ThreeDigitNumberAndUpperCaseHexPlace) {
  SourcePlace here = SourcePlace::current();
  std::string report = RuntimeErrorReport(5, here);

  EXPECT_EQ(report.substr(0, 18), "Runtime error 005 ");
  EXPECT_EQ(report.substr(18, 3), "at ");
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  // "Runtime error 005 " takes 18 characters and "at " 3, so the place starts at 21; it is 9 long,
  // four digits on each side of the colon.
  std::string place = report.substr(21, 9);
  EXPECT_EQ(place, ErrorPlace(here));
  EXPECT_EQ(place.substr(4, 1), ":");
  char line[8];
  std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(here.line()));
  EXPECT_EQ(place.substr(5), line);
  for (char c : place.substr(0, 4)) {
    EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << place;
  }
}

// The place in a report is where the failing operation was tested, not a
// line inside the stop helpers, also through ValueOrStop.
TEST(RuntimeErrorReport, PlaceIsTheLineThatTestedTheOperation) {
  platform::MemoryTerminal terminal;
  Console console(terminal);
  platform::MemoryDisk disk;
  const FileAction action{disk, "DATA\\bbslist.bbs", "cannot read"};
  // Each lambda sets this on the same source line as its call, so that __LINE__ equals the line
  // the default SourcePlace argument records. The comma operator stores it before the call throws.
  unsigned tested_at = 0;
  std::vector<std::function<void()>> failures = {
      [&] { tested_at = __LINE__, StopOnError(console, platform::Status(5), action); },
      [&] { tested_at = __LINE__, (void)ValueOrStop(console, platform::Result<int>::Error(5), action); },
  };
  for (const auto& fail : failures) {
    // Assigned in place, since the console keeps its reference to this object; the new value drops
    // the report of the failure before.
    terminal = platform::MemoryTerminal();
    EXPECT_THROW(fail(), Stop);
    char line[8];
    // The full stop ties the match to the second half of the place, because the file's number is
    // followed by a colon.
    std::snprintf(line, sizeof line, "%04X.", tested_at);
    EXPECT_NE(terminal.standard_output().find(line), std::string::npos) << terminal.standard_output();
  }
}

// Every run-time error report comes with one line on the standard error that
// names the file as the host does, what was being done and why.
TEST(StopOnError, NamesTheFileWhatWasDoneAndWhy) {
  // The empty_name field matters only in the two rows with an empty path. A path that is set goes
  // through the disk's HostPath instead, which here turns "DATA\\bbslist.bbs" into
  // "DATA/bbslist.bbs".
  struct Case {
    std::string path;
    EmptyNameIs empty_name;
    platform::Status status;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"DATA\\bbslist.bbs", EmptyNameIs::kStandardInput, platform::Status(5, platform::HostCause(EACCES)),
       "darudazo: DATA/bbslist.bbs: cannot do it: Permission denied\n"},
      {"varn.ans", EmptyNameIs::kStandardOutput, platform::Status(101, platform::HostCause(ENOSPC)),
       "darudazo: varn.ans: cannot do it: No space left on device\n"},
      {"", EmptyNameIs::kStandardInput, platform::Status(100, platform::Cause::kRecordCutShort),
       "darudazo: standard input: cannot do it: the file ends inside a record\n"},
      {"", EmptyNameIs::kStandardOutput, platform::Status(103, platform::Cause::kNotOpen),
       "darudazo: standard output: cannot do it: not open\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    platform::MemoryTerminal terminal;
    Console console(terminal);
    platform::MemoryDisk disk;
    try {
      StopOnError(console, c.status, FileAction{disk, c.path, "cannot do it", c.empty_name});
      FAIL() << "StopOnError returned";
    } catch (const Stop& stop) {
      // FileErrorStop replaces kFileExists alone; other numbers, such as 101, become the exit code
      // unchanged.
      EXPECT_EQ(stop.exit_code(), c.status.error());
    }
    EXPECT_EQ(terminal.notes(), c.note);
    EXPECT_TRUE(terminal.standard_output().starts_with("Runtime error ")) << terminal.standard_output();
  }
}

// A call that failed while a break is pending failed for the break: no file
// error, no report, and the line of the break; whatever the failure was.
// Without one pending, the failure is the file's.
TEST(StopOnError, ACallThatFailsWhileABreakIsPendingStopsAsForTheBreak) {
  // The three statuses have the cause EINTR, another host cause and no cause given. They must end
  // alike, because StopOnFailure asks for a break before it uses the status.
  for (platform::Status status : {platform::Status(platform::kAccessDenied, platform::HostCause(EINTR)),
                                  platform::Status(platform::kFileNotFound, platform::HostCause(ENOENT)),
                                  platform::Status(platform::kDiskReadError)}) {
    SCOPED_TRACE(status.error());
    platform::MemoryTerminal terminal;
    Console console(terminal);
    platform::MemoryDisk disk;
    // The count is still 0, so this plans the break for operation 1, which is the TakeBreak call
    // that StopIfBreakPending makes.
    terminal.BreakNow();
    try {
      StopOnError(console, status, FileAction{disk, "x", "cannot read"});
      FAIL() << "StopOnError returned";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.exit_code(), kBreakExitCode);
    }
    EXPECT_EQ(terminal.notes(), "darudazo: stopped by a break (SIGINT, Ctrl-C)\n");
    // An empty standard output shows that the run ended before FileErrorStop was reached.
    EXPECT_EQ(terminal.standard_output(), "");
    EXPECT_EQ(terminal.text(), "^C\n");
  }
  // The same EINTR status on a fresh terminal with no break planned: the cause alone does not make
  // it a break, so it is noted as a failure of the file.
  platform::MemoryTerminal terminal;
  Console console(terminal);
  platform::MemoryDisk disk;
  try {
    StopOnError(console, platform::Status(platform::kAccessDenied, platform::HostCause(EINTR)),
                FileAction{disk, "x", "cannot read"});
    FAIL() << "StopOnError returned";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.exit_code(), platform::kAccessDenied);
  }
  EXPECT_EQ(terminal.notes(), "darudazo: x: cannot read: Interrupted system call\n");
}

TEST(FileErrorStop, ReportsOnStandardOutputAndEndsWithTheNumber) {
  platform::MemoryTerminal terminal;
  try {
    // Takes the terminal directly, without a Console, so no break is asked for on this path.
    FileErrorStop(terminal, 101);
    FAIL() << "FileErrorStop returned";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.exit_code(), 101);
  }
  // Only the fixed 21 characters are compared, since the rest changes with this file's name and
  // the line of the call.
  EXPECT_EQ(terminal.standard_output().substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(terminal.text(), "") << "the report does not go through the coloured console";
}

TEST(Stops, MessagesAndExitCodeOne) {
  struct Case {
    const char* name;
    std::function<void(Console&)> stop;
    std::string line;
  };
  // The texts are compared exactly: AbortNotFound puts a comma before "aborting" and
  // AbortNoConfigFile does not. With an empty name the middle piece adds nothing, so the comma
  // directly follows the space after the colon.
  const std::vector<Case> cases = {
      {"not found", [](Console& c) { AbortNotFound(c, "config.bbs", "what to do"); },
       "Not found or unable to open: config.bbs, aborting"},
      {"not found, empty name", [](Console& c) { AbortNotFound(c, "", "what to do"); },
       "Not found or unable to open: , aborting"},
      {"no configuration", [](Console& c) { AbortNoConfigFile(c, "what to do"); },
       "Not found or unable to open: darudazo.cfg aborting"},
      {"message", [](Console& c) { StopWithMessage(c, "Invalid nodelistname: X -- aborting", "what to do"); },
       "Invalid nodelistname: X -- aborting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryTerminal terminal;
    Console console(terminal);
    try {
      c.stop(console);
      FAIL() << "the stop returned";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.exit_code(), 1);
    }
    // One line end for the whole message: WriteLine joins its pieces without separators and ends
    // the line once, after the last.
    EXPECT_EQ(terminal.text(), c.line + "\n");
    // What to do goes to the standard error, after the console's line.
    EXPECT_EQ(terminal.notes(), "what to do\n");
  }
}

}  // namespace
}  // namespace run
