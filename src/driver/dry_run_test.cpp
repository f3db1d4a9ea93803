/*
 * Checks the dry run at two levels. The report test hands hand-made findings to DryRunReport and
 * compares the whole text, so spacing and line order count too. The RunDryRun tests put a small
 * board on a memory disk, run it through RunDry against a memory terminal and look at the exit
 * code, the standard output, the notes and the disk. Each test builds its own board and terminal,
 * so nothing carries over from one to the next.
 */
#include "driver/dry_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/dry_run_report.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"

namespace driver {
namespace {

using Kind = platform::OverlayChange::Kind;

// Takes name, phone, address, while the report's table shows address, name, phone. The braces
// value-initialise the record, so that a field left unset here holds no leftover bytes.
shared::BbsListRecord Record(std::string_view name, std::string_view phone, std::string_view address) {
  shared::BbsListRecord record{};
  shared::SetField(record, shared::kName, name);
  shared::SetField(record, shared::kPhone, phone);
  shared::SetField(record, shared::kAddress, address);
  return record;
}

// The report's lines for what a run would do, each kind of change once.
TEST(DryRunReport, TellsWhatTheRunWouldDo) {
  struct Case {
    std::string title;
    DryRunFindings findings;
    std::string report;
  };
  // With 345 bytes to a record, the 790 bytes taken back are two whole records and 100 bytes of a
  // third, which the report calls "a cut one". The appended record is number 4 because
  // first_number says so, not because of any count here.
  DryRunFindings::ListChange taken_back{
      "data/bbslist.bbs", false, 2 * 345 + 100, 4, {Record("Alpha", "1-2", "2:5/1")}};
  DryRunFindings::ListChange created{"bbslist.bbs", true, 0, 1, {}};
  // The findings are filled by position: list, other changes, display lists, exit code. Between
  // them the cases cover the singular and plural of "record" and "byte", and show that a size is
  // told for a file made but not for one moved (the 373 does not appear).
  const std::vector<Case> cases = {
      {"nothing",
       {std::nullopt, {}, {}, 1},
       "\nDry run: nothing on the disk was changed. Without --dry-run the run would\n"
       "  change nothing\n"
       "  and end with exit code 1.\n"},
      {"records of a run that did not finish taken back, and its journal",
       {taken_back, {{Kind::kRemoved, "data/bbslist.jnl", "", 0}}, {}, 0},
       "\nDry run: nothing on the disk was changed. Without --dry-run the run would\n"
       "  take back 2 records and a cut one at the end of data/bbslist.bbs, appended by a run that did not "
       "finish\n"
       "  append 1 record to data/bbslist.bbs (record 4):\n"
       "      #  Address  Name   Phone\n"
       "      -  -------  -----  -----\n"
       "      4  2:5/1    Alpha  1-2\n"
       "  remove data/bbslist.jnl\n"
       "  and end with exit code 0.\n"},
      {"a list made without a record, a journal moved aside, a file made, lists written",
       {created,
        {{Kind::kMoved, "badjourn.jnl", "bbslist.jnl", 373}, {Kind::kCreated, "new.txt", "", 1}},
        {{"ANSI", true, "standard output", "xy"}, {"ASCII", false, "varn.asc", "z"}},
        0},
       "\nDry run: nothing on the disk was changed. Without --dry-run the run would\n"
       "  create bbslist.bbs without a record\n"
       "  move bbslist.jnl to badjourn.jnl\n"
       "  create new.txt (1 byte)\n"
       "  write the ANSI display list to standard output (2 bytes)\n"
       "  write the ASCII display list varn.asc (1 byte)\n"
       "  and end with exit code 0.\n"},
  };
  for (const Case& c : cases) {
    // Names the failing case; since the check below is an EXPECT, the remaining cases still run.
    SCOPED_TRACE(c.title);
    EXPECT_EQ(DryRunReport(c.findings), c.report);
  }
}

// A board in memory whose run appends two systems and writes both lists.
platform::MemoryDisk Board() {
  platform::MemoryDisk disk;
  disk.AddFile("darudazo.cfg", "NODELIST NODELIST.099\r\nMYNET 512\r\n");
  disk.AddFile("config.bbs", std::string(9711, '\x5A'));
  // Present but empty, so the run appends from record 1 and does not have to create the list.
  disk.AddFile("bbslist.bbs", "");
  // The Host line carries the 512 that MYNET asks for; the two lines after it, with an empty first
  // field, are the systems that the run appends.
  disk.AddFile("NODELIST.099",
               "Host,512,Net,Munich,Jane,49-89-1000,9600,CM\r\n,1,Alpha,Munich,Al,49-89-1,9600,CM\r\n"
               ",2,Beta,Munich,Bo,49-89-2,9600,CM\r\n;\r\n\x1A");
  return disk;
}

struct DryOutcome {
  int exit_code = -1;
  std::string console;
  std::string standard_output;
  std::string notes;
};

// The caller owns the disk and the terminal, so a test can set a break or colours beforehand and
// examine the disk afterwards. The clock and the environment live only for this call.
DryOutcome RunDry(platform::MemoryDisk& disk, platform::MemoryTerminal& terminal, DryRunShows shows) {
  // 14 April 1993 with weekday 3, a Wednesday, is day 31 + 28 + 31 + 14 = 104. The last Friday
  // lies five days back, on day 99, the number in the board's NODELIST.099.
  platform::FixedClock clock({1993, 4, 14, 3});
  platform::MapEnvironment environment;
  platform::Host host{disk, terminal, clock, environment};
  DryOutcome outcome;
  outcome.exit_code = RunDryRun(host, shows);
  outcome.console = terminal.text();
  outcome.standard_output = terminal.standard_output();
  outcome.notes = terminal.notes();
  return outcome;
}

TEST(RunDryRun, ReportsAfterTheConsoleAndLeavesTheDiskAlone) {
  platform::MemoryDisk disk = Board();
  platform::MemoryTerminal terminal;
  const DryOutcome dry = RunDry(disk, terminal, DryRunShows::kReport);
  EXPECT_EQ(dry.exit_code, 0);
  // The run's own closing line must end the console text: the report goes to the standard output
  // instead.
  EXPECT_TRUE(dry.console.ends_with("Finished.\n")) << dry.console;
  EXPECT_TRUE(dry.standard_output.starts_with("\nDry run: nothing on the disk was changed."))
      << dry.standard_output;
  EXPECT_NE(dry.standard_output.find("  write the ANSI display list varn.ans ("), std::string::npos)
      << dry.standard_output;
  EXPECT_NE(dry.standard_output.find("append 2 records to bbslist.bbs (records 1 to 2):"), std::string::npos)
      << dry.standard_output;
  // The report above speaks of two records and a display list, so the run did get that far; these
  // checks show that none of it reached the board's disk.
  EXPECT_TRUE(disk.files_written().empty());
  EXPECT_EQ(disk.Content("bbslist.bbs"), "");
  EXPECT_FALSE(disk.Exists("varn.ans"));
}

// A break ends the dry run itself: there is no run's outcome to report.
TEST(RunDryRun, ABreakEndsItWithoutAReport) {
  platform::MemoryDisk disk = Board();
  platform::MemoryTerminal terminal;
  terminal.BreakAtOperation(10);
  const DryOutcome dry = RunDry(disk, terminal, DryRunShows::kReport);
  // The same number as kBreakExitCode, not the 0 that this board gives when the run finishes.
  EXPECT_EQ(dry.exit_code, 255);
  EXPECT_EQ(dry.standard_output, "");
  EXPECT_TRUE(disk.files_written().empty());
}

// The display lists after the report, in colour where the console shows
// colours, plain elsewhere.
TEST(RunDryRun, ShowsTheDisplayListsInColourOnlyWhereTheConsoleShowsColours) {
  for (const bool colours : {false, true}) {
    SCOPED_TRACE(colours ? "colours" : "no colours");
    platform::MemoryDisk disk = Board();
    platform::MemoryTerminal terminal;
    if (colours) {
      terminal.ShowColours();
    }
    const DryOutcome dry = RunDry(disk, terminal, DryRunShows::kReportAndDisplayLists);
    ASSERT_EQ(dry.exit_code, 0);
    const std::size_t ansi =
        dry.standard_output.find("\nThe ANSI display list varn.ans, as a caller sees it:\n");
    const std::size_t ascii =
        dry.standard_output.find("\nThe ASCII display list varn.asc, as a caller sees it:\n");
    // These must be ASSERTs: with std::string::npos as its start, the substr below would throw
    // instead of giving a readable failure.
    ASSERT_NE(ansi, std::string::npos) << dry.standard_output;
    ASSERT_NE(ascii, std::string::npos) << dry.standard_output;
    EXPECT_LT(ansi, ascii);
    // Searching from the ASCII heading on keeps the "Alpha" in the report's table from satisfying
    // the check.
    EXPECT_NE(dry.standard_output.find("Alpha", ascii), std::string::npos);
    // Only the ANSI list's part is cut out, from its heading up to the ASCII one. The comparison
    // works both ways: escape sequences must be there with colours and absent without.
    const std::string shown = dry.standard_output.substr(ansi, ascii - ansi);
    EXPECT_EQ(shown.find("\x1b[") != std::string::npos, colours) << shown;
  }
}

// A report that cannot be written is said on the standard error; the dry
// run of a run that would finish then fails.
class FullOutputTerminal : public platform::MemoryTerminal {
 public:
  platform::Status WriteStandardOutput(std::string_view) override {
    // 28 is ENOSPC on Linux, whose text "No space left on device" ends the note expected below.
    return platform::Status(platform::kDiskWriteError, platform::HostCause(28));
  }
};

TEST(RunDryRun, AReportThatCannotBeWrittenIsSaidAndFails) {
  platform::MemoryDisk disk = Board();
  FullOutputTerminal terminal;
  const DryOutcome dry = RunDry(disk, terminal, DryRunShows::kReport);
  // This board's dry run ends with 0 when its report can be written, so the code comes from the
  // failed write alone.
  EXPECT_EQ(dry.exit_code, kOutputFailedExitCode);
  EXPECT_EQ(dry.notes,
            "darudazo: standard output: cannot write the report of the dry run: No space left on device\n");
}

}  // namespace
}  // namespace driver
