#include "nodelist/nodelist_location.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "memory_run.h"
#include "nodelist/friday.h"

namespace nodelist {
namespace {

using testing_support::MemoryRun;
using testing_support::StopCodeOf;

using Lines = std::vector<std::string>;

struct LocationRun : MemoryRun {
  LocationRun(platform::Date today, std::string node_path, std::string name) : MemoryRun(today) {
    settings.node_path = std::move(node_path);
    settings.nodelist_name = std::move(name);
    LastFridayDay(clock, state);
  }
  std::optional<int> Locate() {
    return StopCodeOf([this] { LocateNodelist(host.disk, console, settings, state); });
  }
};

// The two weekly issues tried for a name and a date.
struct CandidateCase {
  std::string name;
  platform::Date today;
  std::string first;
  std::string second;
};

const std::vector<CandidateCase>& CandidateCases() {
  static const std::vector<CandidateCase> kCases = {
      {"NODELIST.???", {1993, 4, 14, 3}, "NODELIST.099", "NODELIST.092"},
      {"NODELIST.???", {1993, 2, 10, 3}, "NODELIST.036", "NODELIST.029"},
      {"NODELIST.???", {1993, 12, 31, 5}, "NODELIST.365", "NODELIST.358"},
      {"NODELIST.???", {1993, 4, 17, 6}, "NODELIST.106", "NODELIST.099"},
      {"NODELIST.???", {1993, 4, 15, 4}, "NODELIST.099", "NODELIST.092"},
      {"NODELIST.???", {1992, 3, 1, 0}, "NODELIST.059", "NODELIST.052"},
      {"NODELIST.???", {1993, 3, 1, 1}, "NODELIST.057", "NODELIST.050"},
      {"NL???.TXT", {1993, 4, 14, 3}, "NL???.099", "NL???.092"},
      // Only the three characters after the first dot give way, and the
      // number goes to the very end; the second name is made from the first.
      {"NL.???X", {1993, 4, 14, 3}, "NL.X099", "NL.9092"},
      {"???.A", {1993, 4, 14, 3}, "???.099", "???.092"},
      {"a.b.???", {1993, 4, 14, 3}, "a.??099", "a.99092"},
      // Fridays before the year's first one lie in the year before.
      {"NODELIST.???", {1994, 1, 3, 1}, "NODELIST.365", "NODELIST.358"},
      {"NODELIST.???", {1994, 1, 12, 3}, "NODELIST.007", "NODELIST.365"},
      {"NODELIST.???", {1994, 1, 7, 5}, "NODELIST.007", "NODELIST.365"},
      {"NODELIST.???", {1997, 1, 1, 3}, "NODELIST.362", "NODELIST.355"},
      {"NODELIST.???", {1993, 1, 7, 4}, "NODELIST.001", "NODELIST.360"},
  };
  return kCases;
}

std::string Trace(const CandidateCase& c) {
  return c.name + " " + std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
         std::to_string(c.today.day);
}

TEST(LocateNodelist, TakesThisWeeksIssueWhenItIsThere) {
  for (const CandidateCase& c : CandidateCases()) {
    SCOPED_TRACE(Trace(c));
    LocationRun location(c.today, "nodes\\", c.name);
    int friday_day = location.state.friday_day;
    location.disk.AddFile("nodes\\" + c.first, "");
    location.disk.AddFile("nodes\\" + c.second, "");
    EXPECT_EQ(location.Locate(), std::nullopt);
    EXPECT_EQ(location.state.nodelist_path, "nodes\\" + c.first);
    EXPECT_EQ(location.state.friday_day, friday_day);
    EXPECT_EQ(location.terminal.Lines(),
              (Lines{"Nodelist defined in config " + c.name, "Found nodelist (autodedect)"}));
    EXPECT_EQ(location.disk.open_count(), 0u);
  }
}

TEST(LocateNodelist, FallsBackToLastWeeksIssue) {
  for (const CandidateCase& c : CandidateCases()) {
    SCOPED_TRACE(Trace(c));
    LocationRun location(c.today, "nodes\\", c.name);
    int friday_day = location.state.friday_day;
    location.disk.AddFile("nodes\\" + c.second, "");
    // A directory under this week's name does not open as a file.
    location.disk.AddDirectory("nodes\\" + c.first);
    EXPECT_EQ(location.Locate(), std::nullopt);
    EXPECT_EQ(location.state.nodelist_path, "nodes\\" + c.second);
    // Last week's Friday is worked out, not stored: the run's Friday stays.
    EXPECT_EQ(location.state.friday_day, friday_day);
    EXPECT_EQ(location.terminal.Lines(),
              (Lines{"Nodelist defined in config " + c.name, "Found nodelist (autodedect)"}));
    EXPECT_EQ(location.disk.open_count(), 0u);
  }
}

TEST(LocateNodelist, StopsWhenNeitherIssueIsThere) {
  for (const CandidateCase& c : CandidateCases()) {
    SCOPED_TRACE(Trace(c));
    LocationRun location(c.today, "", c.name);
    // Issues in other directories or under the configured name itself do
    // not count.
    location.disk.AddFile("nodes\\" + c.first, "");
    location.disk.AddFile(c.name, "");
    EXPECT_EQ(location.Locate(), 1);
    EXPECT_EQ(location.terminal.Lines(), (Lines{"Nodelist defined in config " + c.name,
                                                "No nodelist younger than 14 days found -- aborting"}));
  }
}

TEST(LocateNodelist, NeverFindsAnIssueTwoWeeksOld) {
  LocationRun location({1993, 4, 14, 3}, "", "NODELIST.???");
  location.disk.AddFile("NODELIST.085", "");
  location.disk.AddFile("NODELIST.100", "");
  location.disk.AddFile("NODELIST.99", "");
  EXPECT_EQ(location.Locate(), 1);
  EXPECT_EQ(location.terminal.Lines().back(), "No nodelist younger than 14 days found -- aborting");
}

TEST(LocateNodelist, DirectModeOpensTheNameAsWritten) {
  struct Case {
    std::string node_path;
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::optional<int> stop;
    std::string last_line;
  };
  const Case cases[] = {
      {"", "NODELIST.123", {"NODELIST.123"}, {}, std::nullopt, "Found nodelist"},
      {"nodes\\", "NODELIST.123", {"nodes\\NODELIST.123"}, {}, std::nullopt, "Found nodelist"},
      {"nodes\\", "NODELIST.??", {"nodes\\NODELIST.??"}, {}, std::nullopt, "Found nodelist"},
      // An empty path is the standard input, which always opens.
      {"", "", {}, {}, std::nullopt, "Found nodelist"},
      {"", "NODELIST.123", {"NODELIST.124"}, {}, 1, "Unable to access: NODELIST.123 -- aborting"},
      {"nodes\\",
       "NODELIST.123",
       {"NODELIST.123"},
       {},
       1,
       "Unable to access: nodes\\NODELIST.123 -- aborting"},
      {"", "NODELIST.123", {}, {"NODELIST.123"}, 1, "Unable to access: NODELIST.123 -- aborting"},
      {"nodes\\", "", {}, {"nodes"}, 1, "Unable to access: nodes\\ -- aborting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node_path + c.name);
    LocationRun location({1993, 4, 14, 3}, c.node_path, c.name);
    for (const std::string& file : c.files) {
      location.disk.AddFile(file, "");
    }
    for (const std::string& directory : c.directories) {
      location.disk.AddDirectory(directory);
    }
    EXPECT_EQ(location.Locate(), c.stop);
    EXPECT_EQ(location.state.nodelist_path, c.node_path + c.name);
    EXPECT_EQ(location.state.friday_day, 99);
    EXPECT_EQ(location.terminal.Lines(),
              (Lines{"Nodelist defined in config " + c.name,
                     "Direct mode was selected, trying to access " + c.node_path + c.name, c.last_line}));
    EXPECT_EQ(location.disk.open_count(), 0u);
  }
}

TEST(LocateNodelist, ANameWithoutADotCannotBeAWeeklyIssue) {
  LocationRun location({1993, 4, 14, 3}, "nodes\\", "NODE???");
  location.disk.AddFile("nodes\\NODE???099", "");
  EXPECT_EQ(location.Locate(), 1);
  EXPECT_EQ(location.terminal.Lines(),
            (Lines{"Nodelist defined in config NODE???", "Invalid nodelistname: NODE??? -- aborting"}));
  EXPECT_TRUE(location.faults.operations().empty());
}

// The nodelist is closed right after the test; a failing close is a file
// error like any other.
TEST(LocateNodelist, AFailingCloseEndsTheRun) {
  for (std::string name : {"NODELIST.123", "NODELIST.???"}) {
    SCOPED_TRACE(name);
    LocationRun location({1993, 4, 14, 3}, "", name);
    location.disk.AddFile("NODELIST.123", "");
    location.disk.AddFile("NODELIST.099", "");
    location.faults.FailAt(2, platform::kAccessDenied);
    EXPECT_EQ(location.Locate(), 5);
    ASSERT_EQ(location.faults.operations().size(), 2u);
    EXPECT_EQ(location.faults.operations()[1].kind, "close");
    EXPECT_EQ(location.terminal.standard_output().rfind("Runtime error 005 at ", 0), 0u);
  }
}

// With UNPACK the standard input is read as text, as without it: it is never
// looked at to tell an archive, which would take its first bytes away.
TEST(LocateNodelist, TheStandardInputIsTextAlsoWithUnpack) {
  LocationRun location({1993, 4, 14, 3}, "", "");
  location.settings.unpack = true;
  EXPECT_EQ(location.Locate(), std::nullopt);
  EXPECT_EQ(location.state.nodelist_member, std::nullopt);
  EXPECT_EQ(location.terminal.Lines().back(), "Found nodelist");
  for (const auto& operation : location.faults.operations()) {
    EXPECT_TRUE(operation.kind == "open" || operation.kind == "close") << operation.kind;
  }
}

// The search through this week's and last week's archives, failing at each
// of its file operations in turn: a break there ends the run as a break; any
// other failure passes the file over with a line that names it (and the
// run stops when nothing else is left), or, at a close, is the file error it
// is. Nothing is left open.
TEST(LocateNodelist, EveryOperationOfTheArchiveSearchMayFail) {
  using testing_support::MakeArchive;
  const std::string zip =
      MakeArchive(testing_support::archive_kinds::kZip, {{"NODELIST.092", std::string(200000, 'x')}});
  auto prepare = [&zip](LocationRun& location) {
    location.settings.unpack = true;
    location.disk.AddFile("nodes\\NODELIST.A99", "not an archive\r\n");
    location.disk.AddFile("nodes\\NODELIST.Z92", zip);
  };
  std::size_t operations = 0;
  {
    LocationRun location({1993, 4, 14, 3}, "nodes\\", "NODELIST.???");
    prepare(location);
    ASSERT_EQ(location.Locate(), std::nullopt);
    EXPECT_EQ(location.state.nodelist_path, "nodes\\NODELIST.Z92");
    EXPECT_EQ(location.state.nodelist_member, "NODELIST.092");
    operations = location.faults.operations().size();
  }
  ASSERT_GT(operations, 6u);
  std::set<std::string> kinds;
  for (std::size_t failing = 1; failing <= operations; ++failing) {
    using Fault = platform::FaultInjectingDisk::Fault;
    for (Fault fault : {Fault::kInterruption, Fault::kError}) {
      const platform::ErrorNumber error = 29;
      const bool interrupted = fault == Fault::kInterruption;
      LocationRun location({1993, 4, 14, 3}, "nodes\\", "NODELIST.???");
      prepare(location);
      location.faults.FailAt(failing, error, fault);
      // An interrupted call is what the arrival of a break does.
      if (interrupted) {
        location.faults.WhenFired([&location] { location.terminal.BreakNow(); });
      }
      std::optional<int> stop = location.Locate();
      const auto& operation = location.faults.operations()[failing - 1];
      kinds.insert(operation.kind);
      SCOPED_TRACE("operation " + std::to_string(failing) + ", " + operation.kind + " " + operation.path +
                   (interrupted ? ", interrupted" : ", error 29"));
      EXPECT_EQ(location.disk.open_count(), 0u);
      if (interrupted) {
        EXPECT_EQ(stop, run::kBreakExitCode);
        continue;
      }
      if (operation.kind == "close") {
        EXPECT_EQ(stop, 29);
        continue;
      }
      // The archive is never read otherwise than the file holds it.
      if (operation.path == "nodes\\NODELIST.Z92") {
        EXPECT_EQ(stop, 1);
      }
      if (stop) {
        EXPECT_EQ(stop, 1);
        EXPECT_NE(location.terminal.notes().find("Input/output error"), std::string::npos)
            << location.terminal.notes();
      } else {
        EXPECT_EQ(location.state.nodelist_path, "nodes\\NODELIST.Z92");
      }
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"open", "list", "size", "read", "seek", "close"}));
}

}  // namespace
}  // namespace nodelist
