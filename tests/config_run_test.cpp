// Whole runs of the program that show what the lines of "darudazo.cfg" do:
// the report lines, the nodelist named in the location lines, and the
// display lists created.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config_run.h"
#include "program_test_support.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Runs the program on one configuration at a time, each in a temporary directory of its own, and
// compares the report lines, the exit code and the display lists left on disk. A test first writes
// the configuration and the data files, then runs the program, then checks, since the run reads
// what lies in the directory. Expected lines are put together by DirectRun and Join from shared
// pieces, so the order of the pieces is the order in which the program must print them. Runs that
// involve the standard input or output start the program's binary; the others run it inside the
// test process.
const Lines kListsReport = {"ANS/ASC files will be written.", "Files: varn.ans, varn.asc"};

// The head is taken by value and extended as a copy, so shared constants such as kListsReport stay
// unchanged from case to case. An empty tail gives the head back as it was.
Lines Join(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The lines of a run whose nodelist is NODELIST.123 in the current directory.
Lines DirectRun(const Lines& report) {
  // The name appears twice: as configured and as the path tried. They are equal only without a
  // NODEPATH, so cases that set one spell out their lines themselves.
  return Join({"Checking configfile", "Nodelist defined in config NODELIST.123",
               "Direct mode was selected, trying to access NODELIST.123", "Found nodelist"},
              report);
}

TEST(ConfigRun, EmptyConfigurationKeepsEveryDefault) {
  TempDir dir;
  PrepareRunDirectory(dir, "");
  // Lists of an earlier run are emptied and written anew.
  WriteFile(dir / "varn.asc", "an older list\r\n");
  // Without NODELIST and NODEPATH the nodelist is the standard input.
  Outcome outcome = RunProgramBinary(dir.path(), {}, "");
  // No MYNET: the run finishes, but finds no net.
  EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
  EXPECT_EQ(ConfigLines(outcome), Join({"Checking configfile", "Nodelist defined in config ",
                                        "Direct mode was selected, trying to access ", "Found nodelist"},
                                       kListsReport));
  EXPECT_EQ(outcome.lines().back(), "Finished.");
  EXPECT_EQ(ReadFile(dir / "varn.asc"), FooterOnlyAscii(kDefaultFooterLine));
  EXPECT_EQ(ReadFile(dir / "varn.ans"), FooterOnlyAnsi(kDefaultFooterLine));
}

// Each configuration, run in a directory of its own; what it reports after
// "Checking configfile" and, for a run that gets that far, what it leaves in
// the ASCII list.
struct KeywordCase {
  // Shown with a failure, as all cases share the same checks.
  std::string title;
  // Written as it stands, line ends included, because several cases are about CR, LF and Ctrl-Z.
  std::string config_text;
  std::vector<std::string> files;  // DOS paths of empty files, besides NODELIST.123
  // The full expected result of ConfigLines. Its last line also decides the expected exit code.
  Lines lines;
  // Compared with varn.asc only, so a case that gives the ASCII list another name would need a
  // different check.
  std::string ascii_list;  // "-" for no list at all
};

TEST(ConfigRun, KeywordLinesTakeEffect) {
  const std::string footer = FooterOnlyAscii(kDefaultFooterLine);
  const std::vector<KeywordCase> cases = {
      {"keyword in any case", "nodelist NODELIST.123\r\n", {}, DirectRun(kListsReport), footer},
      {"any separator", "NodeList=NODELIST.123\r\n", {}, DirectRun(kListsReport), footer},
      {"second blank belongs to the value",
       "NODELIST  NODELIST.123\r\n",
       {" NODELIST.123"},
       Join({"Checking configfile", "Nodelist defined in config  NODELIST.123",
             "Direct mode was selected, trying to access  NODELIST.123", "Found nodelist"},
            kListsReport),
       footer},
      {"letter as separator",
       "NODELISTNODELIST.123\r\n",
       {"ODELIST.123"},
       Join({"Checking configfile", "Nodelist defined in config ODELIST.123",
             "Direct mode was selected, trying to access ODELIST.123", "Found nodelist"},
            kListsReport),
       footer},
      {"keyword not in column 1",
       " NODELIST NODELIST.123\r\nNODEPATH nodes\r\n",
       {"nodes\\other"},
       {"Checking configfile", "Nodelist defined in config ",
        "Direct mode was selected, trying to access nodes\\", "Unable to access: nodes\\ -- aborting"},
       "-"},
      {"node path gets its backslash",
       "NODEPATH nodes\r\nNODELIST NODELIST.123\r\n",
       {"nodes\\NODELIST.123"},
       Join({"Checking configfile", "Nodelist defined in config NODELIST.123",
             "Direct mode was selected, trying to access nodes\\NODELIST.123", "Found nodelist"},
            kListsReport),
       footer},
      {"node path keeps its backslash",
       "NODEPATH nodes\\\r\nNODELIST NODELIST.123\r\n",
       {"nodes\\NODELIST.123"},
       Join({"Checking configfile", "Nodelist defined in config NODELIST.123",
             "Direct mode was selected, trying to access nodes\\NODELIST.123", "Found nodelist"},
            kListsReport),
       footer},
      {"node path with a trailing blank",
       "NODEPATH nodes \r\nNODELIST NODELIST.123\r\n",
       {"nodes \\NODELIST.123"},
       Join({"Checking configfile", "Nodelist defined in config NODELIST.123",
             "Direct mode was selected, trying to access nodes \\NODELIST.123", "Found nodelist"},
            kListsReport),
       footer},
      {"empty node path is a backslash",
       "NODEPATH\r\nNODELIST NODELIST.123\r\n",
       {},
       {"Checking configfile", "Nodelist defined in config NODELIST.123",
        "Direct mode was selected, trying to access \\NODELIST.123",
        "Unable to access: \\NODELIST.123 -- aborting"},
       "-"},
      {"last value wins",
       "NODELIST NODELIST.999\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(kListsReport),
       footer},
      {"switches and their report",
       "LISTNONCM x\r\nLISTMO no\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(Join(kListsReport, {"Mail only systems will be listed", "NonCm systems will be listed"})),
       footer},
      {"sharp s folds to S",
       "LI\xE1TMO\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(Join(kListsReport, {"Mail only systems will be listed"})),
       footer},
      {"no lists",
       "NOANSISTUFF=off\r\nLISTMO\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun({"Mail only systems will be listed"}),
       "-"},
      {"no lists stays so",
       "NOANSISTUFF\r\nANSIPATH a.ans\r\nLISTNONCM\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun({"NonCm systems will be listed"}),
       "-"},
      {"list names",
       "ANSIPATH lists.ans\r\nASCIIPATH varn.asc\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun({"ANS/ASC files will be written.", "Files: lists.ans, varn.asc"}),
       footer},
      {"header and footer",
       "HEADERLINE Systems in our net\r\nFOOTERLINE Press a key\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(Join(kListsReport, {"Headerline defined", "Footerline defined"})),
       FooterOnlyAscii(std::string(28, ' ') + "Press a key")},
      {"footer given twice",
       "FOOTERLINE Systems in our net\r\nFOOTERLINE Press a key\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(Join(kListsReport, {"Footerline defined"})),
       FooterOnlyAscii(std::string(28, ' ') + "Press a key")},
      {"only 80 columns count",
       "FOOTERLINE " + std::string(69, 'f') + "ignored\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(Join(kListsReport, {"Footerline defined"})),
       FooterOnlyAscii(std::string(69, 'f'))},
      {"Ctrl-Z ends the file",
       "NODELIST NODELIST.123\r\nLISTMO\x1ALISTNONCM\r\nHEADERLINE x\r\n",
       {},
       DirectRun(Join(kListsReport, {"Mail only systems will be listed"})),
       footer},
      {"a CR alone ends a line",
       "NODELIST NODELIST.123\rLISTMO\rLISTNONCM",
       {},
       DirectRun(Join(kListsReport, {"Mail only systems will be listed", "NonCm systems will be listed"})),
       footer},
      // A file written with a Unix editor: an LF alone ends a line as well,
      // in any mix with CR LF and CR.
      {"an LF alone ends a line",
       "NODELIST NODELIST.123\nLISTMO\r\nLISTNONCM\rHEADERLINE x\n",
       {},
       DirectRun(Join(kListsReport, {"Headerline defined", "Mail only systems will be listed",
                                     "NonCm systems will be listed"})),
       footer},
      {"unknown lines are ignored",
       "; a comment\r\n\r\nMYZON 2\r\nLIST MO\r\nNODELIST NODELIST.123\r\n",
       {},
       DirectRun(kListsReport),
       footer},
  };
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    PrepareRunDirectory(dir, c.config_text);
    WriteFile(dir / "NODELIST.123", "");
    for (const std::string& file : c.files) {
      std::string host = file;
      std::replace(host.begin(), host.end(), '\\', '/');
      WriteFile(dir / host, "");
    }
    Outcome outcome = RunProgramInProcess(dir.path(), kSomeWednesday);
    // A run that ends with its own stop line stopped itself: exit code 1;
    // one that finishes finds no net in an empty nodelist, and exits so too.
    EXPECT_EQ(outcome.exit_code, c.lines.back().ends_with(" -- aborting") ? 1 : kNetNotFoundExitCode);
    EXPECT_EQ(ConfigLines(outcome), c.lines);
    if (c.ascii_list == "-") {
      EXPECT_FALSE(std::filesystem::exists(dir / "varn.asc"));
    } else {
      EXPECT_EQ(ReadFile(dir / "varn.asc"), c.ascii_list);
    }
  }
}

TEST(ConfigRun, AnsiListInAMissingDirectory) {
  TempDir dir;
  PrepareRunDirectory(dir, "NODELIST NODELIST.123\r\nANSIPATH missing\\varn.ans\r\n");
  WriteFile(dir / "NODELIST.123", "");
  Outcome outcome = RunProgramInProcess(dir.path(), kSomeWednesday);
  EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
  EXPECT_EQ(ConfigLines(outcome),
            DirectRun({"ANS/ASC files will be written.", "Files: missing\\varn.ans, varn.asc",
                       "Problem creating ANSI files"}));
  EXPECT_NE(outcome.coloured.find("{11}Problem creating ANSI files\n{3}"), std::string::npos);
  // The ASCII list is created all the same, and stays empty: no list is
  // written in this run, not even its footer.
  EXPECT_TRUE(std::filesystem::exists(dir / "varn.asc"));
  EXPECT_EQ(ReadFile(dir / "varn.asc"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(outcome.lines().back(), "Finished.");
}

TEST(ConfigRun, NeitherListCanBeCreated) {
  TempDir dir;
  PrepareRunDirectory(dir,
                      "ASCIIPATH gone\\varn.asc\r\nNODELIST NODELIST.123\r\nANSIPATH gone\\varn.ans\r\n");
  WriteFile(dir / "NODELIST.123", "");
  Outcome outcome = RunProgramInProcess(dir.path(), kSomeWednesday);
  EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
  EXPECT_EQ(ConfigLines(outcome),
            DirectRun({"ANS/ASC files will be written.", "Files: gone\\varn.ans, gone\\varn.asc",
                       "Problem creating ANSI files", "Problem creating ASCII files"}));
  EXPECT_EQ(outcome.lines().back(), "Finished.");
}

// A list with an empty name goes to the standard output, after what the
// console has shown before it.
TEST(ConfigRun, AListWithAnEmptyNameIsTheStandardOutput) {
  TempDir dir;
  PrepareRunDirectory(dir, "NODELIST NODELIST.123\r\nANSIPATH \r\n");
  WriteFile(dir / "NODELIST.123", "");
  Outcome outcome = RunProgramBinary(dir.path());
  EXPECT_EQ(outcome.exit_code, kNetNotFoundExitCode);
  EXPECT_EQ(ConfigLines(outcome), DirectRun({"ANS/ASC files will be written.", "Files: , varn.asc"}));
  std::size_t report = outcome.console.find("Files: , varn.asc\n");
  std::size_t footer = outcome.console.find(FooterOnlyAnsi(kDefaultFooterLine));
  EXPECT_NE(footer, std::string::npos);
  EXPECT_LT(report, footer);
  EXPECT_EQ(ReadFile(dir / "varn.asc"), FooterOnlyAscii(kDefaultFooterLine));
}

}  // namespace
