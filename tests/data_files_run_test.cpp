// Whole runs of the program on the data files: the configuration file's
// presence, the data directory from VARN, the BBS list and "config.bbs".

#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunProgramBinary;
using testing_support::TempDir;
using testing_support::Variables;
using testing_support::WriteFile;

// The number of entries matters as well as their text: DataFileLines skips this many lines, and
// ListLengthDecidesTheCountOrTheStop finds the line it checks at kBanner.size() + 2. A banner line
// added here moves both along.
const std::vector<std::string> kBanner = {
    "Darudazo version v1.00/80386 release",
    "For converting nodelist to Varnholt v1.10 compatible bbsfile",
    // 60 light horizontal lines, shown in UTF-8
    [] {
      // The character takes three bytes in UTF-8, so the fill constructor of std::string, which
      // repeats a single char, cannot build this line; 60 rounds give 180 bytes.
      std::string line;
      for (int i = 0; i < 60; ++i) {
        line += "\u2500";
      }
      return line;
    }(),
    "",
};

// What a run prints when VARN is unset or empty. ListLengthDecidesTheCountOrTheStop counts on
// there being exactly two of these lines.
const std::vector<std::string> kNoVarnLines = {"Varn environment variable =not= found",
                                               "Trying to access file in current directory"};

// Concatenates the parts in order, so that a test can write its expected output as shared blocks
// plus the lines of its own case.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The lines from the banner's end up to (not including) "Checking configfile".
std::vector<std::string> DataFileLines(const Outcome& outcome) {
  // The banner is skipped by count and not compared here. If the run stopped before "Checking
  // configfile", everything up to its last line is returned, error report included; output no
  // longer than the banner gives an empty result.
  std::vector<std::string> lines = outcome.lines();
  std::vector<std::string> result;
  for (std::size_t i = kBanner.size(); i < lines.size() && lines[i] != "Checking configfile"; ++i) {
    result.push_back(lines[i]);
  }
  return result;
}

// The size test comes before the index lines.size() - 2, which would wrap around on output of
// fewer than two lines. An exit code of 0 alone is not enough: the empty line and "Finished." must
// close the output.
bool EndsNormally(const Outcome& outcome) {
  std::vector<std::string> lines = outcome.lines();
  return outcome.exit_code == 0 && lines.size() >= 2 && lines[lines.size() - 2].empty() &&
         lines.back() == "Finished.";
}

// The configuration and nodelist of a net without nodes, so that a run
// ends normally without adding anything.
const std::string kNetConfig = Dos("NODELIST net.nl\nMYNET 512\n");
// A host line and no node lines: the list's length after a run is therefore the length it had
// before, which the count checks below rely on.
const std::string kNetWithoutNodes = Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n");

// A working directory whose configuration leads to a net without nodes.
class DataFilesRun : public ::testing::Test {
 protected:
  // Only the configuration and the nodelist are laid down here. The BBS list and "config.bbs" are
  // left to each test, since their presence, place and length are what is tested.
  void SetUp() override {
    WriteFile(dir_ / "darudazo.cfg", kNetConfig);
    WriteFile(dir_ / "net.nl", kNetWithoutNodes);
  }

  Outcome Run(const Variables& variables = {}) { return RunProgramBinary(dir_.path(), variables); }

  // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
  TempDir dir_;
};

// "config.bbs" is put in place so that the missing configuration file is the only thing that can
// stop the run. That no list appears shows the stop comes before the step that creates a missing
// one.
TEST_F(DataFilesRun, MissingConfigurationFileStopsRightAfterTheBanner) {
  std::filesystem::remove(dir_ / "darudazo.cfg");
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());

  Outcome outcome = Run();

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.lines(), Join({kBanner, {"No Configfile found -- aborting"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bbslist.bbs"));
}

// A directory under the file's name exists but cannot be read as a file, whichever user runs the
// test. Exit code and output must equal those of the missing file.
TEST_F(DataFilesRun, UnreadableConfigurationFileCountsAsMissing) {
  std::filesystem::remove(dir_ / "darudazo.cfg");
  std::filesystem::create_directory(dir_ / "darudazo.cfg");

  Outcome outcome = Run();

  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.lines(), Join({kBanner, {"No Configfile found -- aborting"}}));
}

TEST_F(DataFilesRun, VarnSelectsTheDataDirectoryAsConfigured) {
  std::string data = (dir_ / "data").string();
  struct Case {
    const char* name;
    std::optional<std::string> varn;
    std::vector<std::string> lines;
  };
  // An empty value must act like an unset one. With a value, the backslash is added only if it is
  // missing, so both spellings lead to the same text with a single backslash.
  const std::vector<Case> cases = {
      {"unset", std::nullopt, Join({kNoVarnLines, {"1 different systems already listed in bbslist.bbs."}})},
      {"empty", "", Join({kNoVarnLines, {"1 different systems already listed in bbslist.bbs."}})},
      {"without backslash",
       data,
       {"Varn environment variable found", "Datafiles stored in directory: " + data + "\\ will be used.",
        "2 different systems already listed in " + data + "\\bbslist.bbs."}},
      {"with backslash",
       data + "\\",
       {"Varn environment variable found", "Datafiles stored in directory: " + data + "\\ will be used.",
        "2 different systems already listed in " + data + "\\bbslist.bbs."}},
  };
  // One list in the current directory and a longer one in the data
  // directory tell which was counted.
  WriteFile(dir_ / "bbslist.bbs", ListRecordBytes("Here", "A", "1"));
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());
  WriteFile(dir_ / "data" / "bbslist.bbs",
            ListRecordBytes("There", "B", "2") + ListRecordBytes("Too", "C", "3"));
  WriteFile(dir_ / "data" / "config.bbs", BbsConfigBytes());

  // The four runs can share one directory because none of them adds a system: the lists keep their
  // one and two records.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variables variables;
    // For the unset case the variable is left out of the map altogether, which is different from
    // passing it with an empty value.
    if (c.varn) {
      variables["VARN"] = *c.varn;
    }
    Outcome outcome = Run(variables);
    EXPECT_EQ(DataFileLines(outcome), c.lines);
    EXPECT_TRUE(EndsNormally(outcome)) << outcome.console;
  }
}

// If the value were trimmed, the run would look in "data", which this test does not create, and
// the printed directory would lack the space before the backslash.
TEST_F(DataFilesRun, VarnValueKeepsTrailingSpaceAndGetsTheBackslashAfterIt) {
  std::string data = (dir_ / "data ").string();
  WriteFile(dir_ / "data " / "bbslist.bbs", "");
  WriteFile(dir_ / "data " / "config.bbs", "");

  Outcome outcome = Run({{"VARN", data}});

  EXPECT_EQ(DataFileLines(outcome),
            (std::vector<std::string>{"Varn environment variable found",
                                      "Datafiles stored in directory: " + data + "\\ will be used.",
                                      "No systems are listed in BBSLIST.BBS"}));
  EXPECT_TRUE(EndsNormally(outcome));
}

// The data directory exists, with "config.bbs" in it, and lacks only the list. The new list has 0
// bytes, so the run goes on to report it as empty and still ends normally.
TEST_F(DataFilesRun, MissingListIsCreatedEmpty) {
  WriteFile(dir_ / "data" / "config.bbs", BbsConfigBytes());
  std::string data = (dir_ / "data").string();

  Outcome outcome = Run({{"VARN", data}});

  EXPECT_EQ(DataFileLines(outcome),
            (std::vector<std::string>{"Varn environment variable found",
                                      "Datafiles stored in directory: " + data + "\\ will be used.",
                                      "BBSLIST.BBS not available in directory, " + data + "\\",
                                      "Creating new BBSLIST.BBS", "No systems are listed in BBSLIST.BBS"}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "bbslist.bbs"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "data" / "bbslist.bbs"), 0u);
  EXPECT_TRUE(EndsNormally(outcome));
  // A normal run ends with the count line, an empty line and "Finished.", so the count is third
  // from the end.
  EXPECT_EQ(outcome.lines()[outcome.lines().size() - 3], "0 different systems listed now.");
}

// Without VARN the directory is an empty text, so the message ends right after the comma and the
// space.
TEST_F(DataFilesRun, MissingListInTheCurrentDirectoryNamesNoDirectory) {
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());

  Outcome outcome = Run();

  EXPECT_EQ(DataFileLines(outcome),
            Join({kNoVarnLines,
                  {"BBSLIST.BBS not available in directory, ", "Creating new BBSLIST.BBS",
                   "No systems are listed in BBSLIST.BBS"}}));
}

// The message shows the lower-case name although the file on disk is in upper case. The last check
// needs a case-sensitive file system: there, a second, lower-case file would betray a list created
// anew.
TEST_F(DataFilesRun, ListFoundUnderAnotherLetterCaseIsCountedNotRecreated) {
  WriteFile(dir_ / "BBSLIST.BBS", ListRecordBytes("Upper", "Case", "1"));
  WriteFile(dir_ / "CONFIG.BBS", BbsConfigBytes());

  Outcome outcome = Run();

  EXPECT_EQ(DataFileLines(outcome),
            Join({kNoVarnLines, {"1 different systems already listed in bbslist.bbs."}}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bbslist.bbs"));
}

TEST_F(DataFilesRun, ListLengthDecidesTheCountOrTheStop) {
  struct Case {
    std::size_t bytes;
    std::string outcome_line;  // the line after the data-directory lines
    int exit_code;
  };
  // Records are 345 bytes long. 3450 bytes make 10 records; 3451 leaves 1 byte over and 790 leaves
  // 100 after two records, and a remainder of either size ends the run with error 100.
  const std::vector<Case> cases = {
      {0, "No systems are listed in BBSLIST.BBS", 0},
      {3450, "10 different systems already listed in bbslist.bbs.", 0},
      {3451, "Runtime error 100", 100},
      {345 * 2 + 100, "Runtime error 100", 100},
  };
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The bytes form no meaningful records; the count comes from the length alone.
    std::string list(c.bytes, '\x11');
    WriteFile(dir_ / "bbslist.bbs", list);

    Outcome outcome = Run();

    EXPECT_EQ(outcome.exit_code, c.exit_code);
    std::vector<std::string> lines = outcome.lines();
    ASSERT_GT(lines.size(), kBanner.size() + 2);
    // Index 4 + 2 = 6 is the first line after the banner and the two lines about VARN. Only the
    // beginning is compared, because an error report goes on with an address that the test does
    // not fix.
    EXPECT_EQ(lines[kBanner.size() + 2].substr(0, c.outcome_line.size()), c.outcome_line);
    if (c.exit_code != 0) {
      EXPECT_TRUE(
          std::regex_match(lines.back(), std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
          << lines.back();
      EXPECT_EQ(lines.size(), kBanner.size() + 3) << "nothing may follow the report";
    } else {
      EXPECT_TRUE(EndsNormally(outcome));
    }
    EXPECT_EQ(ReadFile(dir_ / "bbslist.bbs"), list) << "counting never changes the list";
  }
}

TEST_F(DataFilesRun, ListThatCannotBeCreatedEndsWithFileNotOpen) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    Variables variables;
  };
  // The order matters, as both cases use the same directory: the first needs no list there and
  // leaves none behind, the second then writes one and takes away its write permission.
  const std::vector<Case> cases = {
      {"data directory missing", [](const TempDir&) {}, {{"VARN", "no-such-directory"}}},
      {"read-only list",
       [](const TempDir& dir) {
         WriteFile(dir / "bbslist.bbs", "");
         chmod((dir / "bbslist.bbs").c_str(), 0444);
       },
       {}},
  };
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(dir_);

    Outcome outcome = Run(c.variables);

    EXPECT_EQ(outcome.exit_code, 103);
    // Neither message may appear: the run must not announce a new list that it then fails to open.
    EXPECT_EQ(outcome.console.find("Creating new BBSLIST.BBS"), std::string::npos);
    EXPECT_EQ(outcome.console.find("not available"), std::string::npos);
    EXPECT_TRUE(std::regex_match(outcome.lines().back(),
                                 std::regex("Runtime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << outcome.console;
  }
}

TEST_F(DataFilesRun, BbsConfigFileOutcomes) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    int exit_code;
    std::string last_line;
  };
  // The size is captured by value, because the returned function is called long after config_of
  // has returned.
  auto config_of = [](std::size_t bytes) {
    return [bytes](const TempDir& dir) { WriteFile(dir / "data" / "config.bbs", std::string(bytes, 'c')); };
  };
  // Here a record is 9711 bytes. Lengths of 0, 9711 and 19422 are whole multiples and pass; 9712
  // leaves 1 byte over and ends with error 100. A file that is absent or cannot be opened gives
  // exit code 1 instead.
  const std::vector<Case> cases = {
      {"missing", [](const TempDir&) {}, 1, "Not found or unable to open: config.bbs, aborting"},
      {"read-only",
       [](const TempDir& dir) {
         WriteFile(dir / "data" / "config.bbs", BbsConfigBytes());
         chmod((dir / "data" / "config.bbs").c_str(), 0444);
       },
       1, "Not found or unable to open: config.bbs, aborting"},
      {"a directory",
       [](const TempDir& dir) { std::filesystem::create_directories(dir / "data" / "config.bbs"); }, 1,
       "Not found or unable to open: config.bbs, aborting"},
      {"0 bytes", config_of(0), 0, "Finished."},
      {"9711 bytes", config_of(9711), 0, "Finished."},
      {"two records", config_of(2 * 9711), 0, "Finished."},
      {"9712 bytes", config_of(9712), 100, "Runtime error 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, since a read-only file or a directory named "config.bbs"
    // would stand in the way of the next case's file.
    TempDir dir;
    WriteFile(dir / "darudazo.cfg", kNetConfig);
    WriteFile(dir / "net.nl", kNetWithoutNodes);
    WriteFile(dir / "data" / "bbslist.bbs", ListRecordBytes("One", "Sysop", "1-2-3"));
    c.prepare(dir);
    std::string data = (dir / "data").string();

    Outcome outcome = RunProgramBinary(dir.path(), {{"VARN", data}});

    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.lines().back().substr(0, c.last_line.size()), c.last_line);
    // The list has been counted before "config.bbs" is looked at.
    EXPECT_NE(outcome.console.find("1 different systems already listed in " + data + "\\bbslist.bbs.\n"),
              std::string::npos);
    // A run stopped by "config.bbs" must not have reached the check of the configuration or the
    // closing count.
    if (c.last_line != "Finished.") {
      EXPECT_EQ(outcome.console.find("Checking configfile"), std::string::npos);
      EXPECT_EQ(outcome.console.find("different systems listed now."), std::string::npos);
    }
  }
}

TEST_F(DataFilesRun, CountLineShowsTheWholeListAfterANormalRun) {
  std::string list;
  // The twelve records differ only in their phone number, "0" to "11". As the nodelist adds
  // nothing, twelve records before the run must give a count of 12 after it.
  for (int i = 0; i < 12; ++i) {
    list += ListRecordBytes("Board", "Sysop", std::to_string(i));
  }
  WriteFile(dir_ / "bbslist.bbs", list);
  WriteFile(dir_ / "config.bbs", BbsConfigBytes());

  Outcome outcome = Run();

  std::vector<std::string> lines = outcome.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "12 different systems listed now.");
  EXPECT_TRUE(EndsNormally(outcome));
}

}  // namespace
