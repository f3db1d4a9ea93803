// Whole runs on chosen dates: which weekly nodelist issue a run finds, and
// how it stops when it finds none.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_run.h"
#include "program_test_support.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// One date and the two issue names a run on it must accept. An issue's extension is the day of the
// year of its Friday, in three digits.
struct IssueCase {
  std::string name;  // as configured
  // Year, month, day and weekday, with Sunday as 0. The weekday is written by hand and must fit
  // the date: 1 March 1992 was a Sunday, so it ends in 0.
  platform::Date today;
  std::string current;   // this week's issue
  std::string previous;  // last week's
};

const std::vector<IssueCase> kIssueCases = {
    {"NODELIST.???", {1993, 4, 14, 3}, "NODELIST.099", "NODELIST.092"},
    {"NODELIST.???", {1993, 2, 10, 3}, "NODELIST.036", "NODELIST.029"},
    {"NODELIST.???", {1993, 12, 31, 5}, "NODELIST.365", "NODELIST.358"},
    {"NODELIST.???", {1993, 4, 17, 6}, "NODELIST.106", "NODELIST.099"},
    {"NODELIST.???", {1993, 4, 15, 4}, "NODELIST.099", "NODELIST.092"},
    {"NODELIST.???", {1992, 3, 1, 0}, "NODELIST.059", "NODELIST.052"},
    {"NL???.TXT", {1993, 4, 14, 3}, "NL???.099", "NL???.092"},
    {"NODELIST.???", {1994, 1, 3, 1}, "NODELIST.365", "NODELIST.358"},
    {"NODELIST.???", {1994, 1, 12, 3}, "NODELIST.007", "NODELIST.365"},
    // Names arrive in upper case from DOS; the configured case need not match.
    {"nodelist.???", {1993, 4, 14, 3}, "NODELIST.099", "NODELIST.092"},
};

std::string Trace(const IssueCase& c) {
  return c.name + " " + std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
         std::to_string(c.today.day);
}

// Hands back the outcome but not the directory, so a test that looks at files after the run has to
// set up its own.
Outcome RunWithIssues(const IssueCase& c, const std::vector<std::string>& issues) {
  TempDir dir;
  PrepareRunDirectory(dir, "NODEPATH nodes\r\nNODELIST " + c.name + "\r\n");
  std::filesystem::create_directory(dir / "nodes");
  for (const std::string& issue : issues) {
    // A lone Ctrl-Z ends the text at once: the issue can be found and opened, yet has no line to
    // scan.
    WriteFile(dir / "nodes" / issue, "\x1A");
  }
  return RunProgramInProcess(dir.path(), c.today);
}

TEST(NodelistLocationRun, FindsThisWeeksOrLastWeeksIssue) {
  for (const IssueCase& c : kIssueCases) {
    for (const std::string& issue : {c.current, c.previous}) {
      SCOPED_TRACE(Trace(c) + " with " + issue);
      Outcome outcome = RunWithIssues(c, {issue});
      // An empty issue holds no net.
      EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
      EXPECT_EQ(ConfigLines(outcome), (Lines{"Checking configfile", "Nodelist defined in config " + c.name,
                                             "Found nodelist (autodedect)", "ANS/ASC files will be written.",
                                             "Files: varn.ans, varn.asc"}));
      EXPECT_EQ(outcome.lines().back(), "Finished.");
    }
  }
}

// The 14 days follow from the two names tried: this week's issue is 0 to 6 days old and last
// week's 7 to 13. On Thursday 15 April 1993, day 105, issue 092 is 13 days old.
TEST(NodelistLocationRun, StopsWhenNoIssueIsYoungerThan14Days) {
  for (const IssueCase& c : kIssueCases) {
    SCOPED_TRACE(Trace(c));
    TempDir dir;
    PrepareRunDirectory(dir, "NODEPATH nodes\r\nNODELIST " + c.name + "\r\n");
    std::filesystem::create_directory(dir / "nodes");
    // This week's issue beside the node directory, not in it, does not count.
    WriteFile(dir / c.current, "");
    Outcome outcome = RunProgramInProcess(dir.path(), c.today);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(ConfigLines(outcome), (Lines{"Checking configfile", "Nodelist defined in config " + c.name,
                                           "No nodelist younger than 14 days found -- aborting"}));
    // The stop comes before the display lists are created.
    EXPECT_FALSE(std::filesystem::exists(dir / "varn.ans"));
    EXPECT_FALSE(std::filesystem::exists(dir / "varn.asc"));
  }
}

TEST(NodelistLocationRun, AnIssueTwoWeeksOldIsTooOld) {
  const IssueCase& c = kIssueCases.front();
  Outcome outcome = RunWithIssues(c, {"NODELIST.085", "NODELIST.100", "NODELIST.???"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.lines().back(), "No nodelist younger than 14 days found -- aborting");
}

TEST(NodelistLocationRun, ANamedNodelistIsUsedOnAnyDate) {
  for (platform::Date today : {platform::Date{1993, 4, 14, 3}, platform::Date{1994, 1, 3, 1}}) {
    SCOPED_TRACE(today.year);
    TempDir dir;
    PrepareRunDirectory(dir, "NODEPATH nodes\\\r\nNODELIST NODELIST.123\r\n");
    WriteFile(dir / "nodes" / "NODELIST.123", "");
    Outcome outcome = RunProgramInProcess(dir.path(), today);
    EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
    EXPECT_EQ(ConfigLines(outcome),
              (Lines{"Checking configfile", "Nodelist defined in config NODELIST.123",
                     "Direct mode was selected, trying to access nodes\\NODELIST.123", "Found nodelist",
                     "ANS/ASC files will be written.", "Files: varn.ans, varn.asc"}));
  }
}

TEST(NodelistLocationRun, StopsOfTheSearch) {
  struct Case {
    std::string config_text;
    // Puts a directory where the nodelist should be; it must be refused with the same line as a
    // missing file.
    bool nodelist_is_a_directory;
    Lines lines;
  };
  const Case cases[] = {
      {"NODELIST NODELIST.123\r\n",
       false,
       {"Checking configfile", "Nodelist defined in config NODELIST.123",
        "Direct mode was selected, trying to access NODELIST.123",
        "Unable to access: NODELIST.123 -- aborting"}},
      {"NODELIST NODELIST.123\r\n",
       true,
       {"Checking configfile", "Nodelist defined in config NODELIST.123",
        "Direct mode was selected, trying to access NODELIST.123",
        "Unable to access: NODELIST.123 -- aborting"}},
      {"NODELIST NODE???\r\n",
       false,
       {"Checking configfile", "Nodelist defined in config NODE???",
        "Invalid nodelistname: NODE??? -- aborting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    TempDir dir;
    PrepareRunDirectory(dir, c.config_text);
    if (c.nodelist_is_a_directory) {
      std::filesystem::create_directory(dir / "NODELIST.123");
    }
    Outcome outcome = RunProgramInProcess(dir.path(), kSomeWednesday);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(ConfigLines(outcome), c.lines);
    // The abort line must also be the last of the whole console, so nothing such as "Finished."
    // may follow it.
    EXPECT_EQ(outcome.lines().back(), c.lines.back());
    EXPECT_FALSE(std::filesystem::exists(dir / "varn.asc"));
  }
}

}  // namespace
