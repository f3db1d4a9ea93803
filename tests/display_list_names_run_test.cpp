// A display list configured with the name of a file that the run reads or
// keeps (a typo in darudazo.cfg): creating it would empty that file, so it
// counts as a list that cannot be created. The file keeps every byte, the
// lists are off, and the run adds its systems as it would without them.

#include <filesystem>
#include <string>
#include <vector>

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

const testing_support::Variables kVarn = {{"VARN", "DATA"}};

const std::string kNodelist = Dos(";A FidoNet Nodelist\n"
                                  "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                  ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
                                  ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,9600,CM\n"
                                  ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,HST\n"
                                  ";\n") +
                              "\x1A";

// The run's files; `display_line` is added to darudazo.cfg.
void PrepareTree(const TempDir& dir, const std::string& display_line) {
  WriteFile(dir / "DATA/bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
                                          ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22));
  WriteFile(dir / "DATA/config.bbs", BbsConfigBytes(1));
  WriteFile(dir / "NODES/NODELIST.099", kNodelist);
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\nNODEPATH NODES\\\n" + display_line));
}

struct NameCase {
  std::string keyword;  // ANSIPATH or ASCIIPATH
  std::string name;     // as configured
  std::string file;     // the file it names, relative to the run's directory
};

TEST(DisplayListNamedLikeAFileOfTheRun, IsNotCreatedAndTheFileKeepsEveryByte) {
  // The same run with the lists where they belong: what the list must hold.
  TempDir control_dir;
  PrepareTree(control_dir, "");
  const testing_support::Outcome control = RunProgramBinary(control_dir.path(), kVarn);
  ASSERT_EQ(control.exit_code, 0) << control.console;
  const std::string control_list = ReadFile(control_dir / "DATA/bbslist.bbs");
  ASSERT_EQ(control_list.size(), 5 * 345u);

  const std::vector<NameCase> cases = {
      {"ANSIPATH", "DATA\\bbslist.bbs", "DATA/bbslist.bbs"},
      {"ASCIIPATH", "data\\BBSLIST.BBS", "DATA/bbslist.bbs"},
      {"ANSIPATH", "DATA\\.\\bbslist.bbs", "DATA/bbslist.bbs"},
      {"ASCIIPATH", "NODES\\..\\DATA\\BbsList.Bbs", "DATA/bbslist.bbs"},
      {"ANSIPATH", "DATA\\config.bbs", "DATA/config.bbs"},
      {"ASCIIPATH", "Data\\CONFIG.BBS", "DATA/config.bbs"},
      {"ASCIIPATH", "darudazo.cfg", "darudazo.cfg"},
      {"ANSIPATH", "DARUDAZO.CFG", "darudazo.cfg"},
      {"ANSIPATH", "NODES\\NODELIST.099", "NODES/NODELIST.099"},
      {"ASCIIPATH", "nodes\\nodelist.099", "NODES/NODELIST.099"},
      // A link is the same file too.
      {"ANSIPATH", "LIST.LNK", "DATA/bbslist.bbs"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.keyword + " " + c.name);
    TempDir dir;
    PrepareTree(dir, c.keyword + " " + c.name + "\n");
    std::filesystem::create_symlink("DATA/bbslist.bbs", dir / "LIST.LNK");
    const std::string before = ReadFile(dir / c.file);
    const bool ansi = c.keyword == "ANSIPATH";

    const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    const std::string files_line = "Files: " + (ansi ? c.name : std::string("varn.ans")) + ", " +
                                   (ansi ? std::string("varn.asc") : c.name);
    const std::string problem = ansi ? "Problem creating ANSI files" : "Problem creating ASCII files";
    EXPECT_NE(outcome.console.find("\nANS/ASC files will be written.\n" + files_line + "\n" + problem +
                                   "\nAdding systems, this may take a few seconds\n"),
              std::string::npos)
        << outcome.console;
    EXPECT_TRUE(outcome.console.ends_with("\n5 different systems listed now.\n\nFinished.\n"))
        << outcome.console;

    if (c.file == "DATA/bbslist.bbs") {
      EXPECT_TRUE(ReadFile(dir / c.file) == control_list) << "the list differs from the control run's";
    } else {
      EXPECT_TRUE(ReadFile(dir / c.file) == before) << "the file was changed";
      EXPECT_TRUE(ReadFile(dir / "DATA/bbslist.bbs") == control_list)
          << "the list differs from the control run's";
    }
    // The other list is created all the same and stays empty: the lists are
    // off for the rest of the run.
    const std::string other = ansi ? "varn.asc" : "varn.ans";
    EXPECT_TRUE(std::filesystem::exists(dir / other));
    EXPECT_EQ(ReadFile(dir / other), "");
  }
}

// The checks of a run whose ASCII list is named like its ANSI list: the
// lists are off, the ANSI list is there and empty, the systems are added.
void ExpectAsciiListRefused(const TempDir& dir, const std::string& files_line, const std::string& ansi_file,
                            const std::string& control_list) {
  const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
  EXPECT_NE(
      outcome.console.find("\nANS/ASC files will be written.\n" + files_line +
                           "\nProblem creating ASCII files\nAdding systems, this may take a few seconds\n"),
      std::string::npos)
      << outcome.console;
  EXPECT_TRUE(outcome.error_output.find("it is the ANSI display list's file") != std::string::npos)
      << outcome.error_output;
  EXPECT_EQ(ReadFile(dir / ansi_file), "");
  EXPECT_TRUE(ReadFile(dir / "DATA/bbslist.bbs") == control_list)
      << "the list differs from the control run's";
}

// An ASCII list named like the ANSI list, under any spelling: the two lists
// would be written into one file, the footer twice. The ASCII list counts
// as one that cannot be created, so the lists are off; the ANSI list is
// created and stays empty. So also when neither is there yet.
TEST(AsciiListNamedLikeTheAnsiList, IsNotCreatedAndTheListsAreOff) {
  struct Case {
    std::string lines;  // the display lines of darudazo.cfg
    std::string files_line;
    std::string ansi_file;  // the ANSI list's file, relative to the run's directory
  };
  const std::vector<Case> cases = {
      {"ASCIIPATH varn.ans\n", "Files: varn.ans, varn.ans", "varn.ans"},
      {"ASCIIPATH VARN.ANS\n", "Files: varn.ans, VARN.ANS", "varn.ans"},
      {"ASCIIPATH .\\varn.ans\n", "Files: varn.ans, .\\varn.ans", "varn.ans"},
      {"ANSIPATH LISTS\\nodes.ans\nASCIIPATH lists\\NODES.ANS\n", "Files: LISTS\\nodes.ans, lists\\NODES.ANS",
       "LISTS/nodes.ans"},
      {"ASCIIPATH NODES\\..\\varn.ans\n", "Files: varn.ans, NODES\\..\\varn.ans", "varn.ans"},
      {"ASCIIPATH ANSI.LNK\n", "Files: varn.ans, ANSI.LNK", "varn.ans"},
  };
  TempDir control_dir;
  PrepareTree(control_dir, "");
  ASSERT_EQ(RunProgramBinary(control_dir.path(), kVarn).exit_code, 0);
  const std::string control_list = ReadFile(control_dir / "DATA/bbslist.bbs");
  for (bool last_weeks_list : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((last_weeks_list ? "" : "no list yet, ") + c.lines);
      if (!last_weeks_list && c.lines.find(".LNK") != std::string::npos) {
        continue;  // a link needs what it leads to
      }
      TempDir dir;
      PrepareTree(dir, c.lines);
      std::filesystem::create_directories(dir / "LISTS");
      std::filesystem::create_symlink("varn.ans", dir / "ANSI.LNK");
      if (last_weeks_list) {
        WriteFile(dir / c.ansi_file, "last week's list");
      }
      ExpectAsciiListRefused(dir, c.files_line, c.ansi_file, control_list);
    }
  }
}

// Two lists whose names share the first two characters of the extension
// would share the temporary name they are written under: each list is
// still written whole, into its own file.
TEST(ListsWhoseTemporariesWouldBeOne, AreBothWrittenWhole) {
  TempDir control_dir;
  PrepareTree(control_dir, "");
  ASSERT_EQ(RunProgramBinary(control_dir.path(), kVarn).exit_code, 0);
  TempDir dir;
  PrepareTree(dir, "ANSIPATH varn.an1\nASCIIPATH varn.an2\n");
  const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kVarn);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.console << outcome.error_output;
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_TRUE(ReadFile(dir / "varn.an1") == ReadFile(control_dir / "varn.ans"));
  EXPECT_TRUE(ReadFile(dir / "varn.an2") == ReadFile(control_dir / "varn.asc"));
  EXPECT_FALSE(std::filesystem::exists(dir / "varn.$an"));
}

}  // namespace
