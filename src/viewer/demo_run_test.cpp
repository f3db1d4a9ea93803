// A run of darudazo followed by the viewer on the list it wrote: what a sysop
// does to see what a run added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readme_blocks.h"
#include "viewer/viewer_test_support.h"

namespace viewer {
namespace {

using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::StandardOutput;
using testing_support::TempDir;
using testing_support::WriteFile;

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) { return ::testing_support::SplitLines(text); }

// A board with a nodelist of two new systems, of which only the first is
// listed in the display lists (the second has no CM flag).
void MakeDemoBoard(const TempDir& dir) {
  WriteFile(dir / "darudazo.cfg", "NODELIST NODELIST.099\r\nNODEPATH nodes\r\nMYNET 512\r\n");
  WriteFile(dir / "data" / "config.bbs", std::string(9711, '\0'));
  // Node 5 carries CM and node 6 does not, which decides their hours text and whether the display
  // lists show them. The bytes 0x81 and 0x94 are "ü" and "ö" in code page 437. The ";" alone ends
  // the net for the weekly scan, which is the default here as the configuration sets no other.
  WriteFile(dir / "nodes" / "NODELIST.099",
            ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 12345\r\n"
            "Zone,2,Europe,Somewhere,Jane_Roe,49-1-1000,9600,CM\r\n"
            "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\r\n"
            ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\r\n"
            "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\r\n"
            ",6,M\x81nchner_Box,Munich,J\x94rg_R\x94hl,49-89-555,2400,MO,XX\r\n"
            ";\r\n\x1A");
}

TEST(DemoRun, ViewerShowsTheSystemsTheRunAdded) {
  TempDir dir;
  MakeDemoBoard(dir);

  const Outcome outcome = RunProgram(DARUDAZO_BINARY, {}, dir.path(), {"VARN=data"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.out << outcome.err;
  // Kept to prove at the end that viewing left the list as the run wrote it.
  const std::string list = ReadFile(dir / "data" / "bbslist.bbs");

  const Outcome shown = RunProgram(BBSLIST_BINARY, {"data/bbslist.bbs"}, dir.path());

  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.err, "");
  // The address joins the default zone 2, MYNET and the node's number. CM has become "24 hrs." and
  // its absence "=NOT= 24h.". MO and XX have become "=NO= BBS" and "offers Freq", set side by side
  // without a blank. The Host and Hub lines add no record.
  EXPECT_EQ(Lines(shown.out),
            (std::vector<std::string>{
                "#  Name             Sysop      Phone         Baud  Hours       Address  Comment",
                "-  ---------------  ---------  ------------  ----  ----------  -------  -------------------",
                "1  Alpha Point BBS  John Doe   49-89-123456  9600  24 hrs.     2:512/5  V32 V32B ",
                "2  Münchner Box     Jörg Röhl  49-89-555     2400  =NOT= 24h.  2:512/6  =NO= BBSoffers Freq",
                "2 records.",
            }));
  EXPECT_EQ(ReadFile(dir / "data" / "bbslist.bbs"), list);
}

// The README's example of the viewer against the viewer on the list that
// the demo leaves: the sample board after its first run.
TEST(DemoRun, TheViewerShowsTheSampleBoardAsTheReadmeSays) {
  const std::filesystem::path source = DARUDAZO_SOURCE_DIR;
  TempDir dir;
  // The sample is copied because the run adds to data/bbslist.bbs, and the source tree must stay
  // as it is.
  for (const char* name : {"darudazo.cfg", "nodes/NODELIST.099", "data/config.bbs", "data/bbslist.bbs"}) {
    WriteFile(dir / name, ReadFile(source / "sample" / name));
  }
  const Outcome outcome = RunProgram(DARUDAZO_BINARY, {}, dir.path(), {"VARN=data"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.out << outcome.err;
  // The block is found by this sentence of the README, so rewording it there means changing it
  // here too.
  std::vector<std::string> block = ::testing_support::BlockAfter(
      ReadFile(source / "README.md"), "The list itself is shown by `bbslist FILE`, which never");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.front(), "$ bbslist data/bbslist.bbs");
  // The command line belongs to the README's example, not to the viewer's output, so it goes
  // before the two are compared.
  block.erase(block.begin());

  const Outcome shown = RunProgram(BBSLIST_BINARY, {"data/bbslist.bbs"}, dir.path());

  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(::testing_support::BlockDifference(block, Lines(shown.out)), "");
}

TEST(DemoRun, DisplayListsShowInColourOnATerminalAndPlainOnAPipe) {
  TempDir dir;
  MakeDemoBoard(dir);
  const Outcome outcome = RunProgram(DARUDAZO_BINARY, {}, dir.path(), {"VARN=data"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.out << outcome.err;
  const std::string ansi_list = ReadFile(dir / "varn.ans");
  const std::string ascii_list = ReadFile(dir / "varn.asc");

  const std::string spaces27(27, ' ');
  std::string rule;
  for (int n = 0; n < 17; ++n) {
    // In UTF-8 this character takes three bytes, so std::string(17, c) cannot repeat it as it does
    // the single byte 0xC4 of the list.
    rule += "─";
  }
  const std::string plain = spaces27 + "Nodes around here\n" + spaces27 + rule + "\n\n" +
                            "   Alpha Point BBS" + std::string(20, ' ') + "John Doe" + std::string(13, ' ') +
                            "49-89-123456\n\n" + std::string(22, ' ') + "Press enter to finish view\n";
  // The same text as above with the colour sequences of varn.ans passed through. The reset stands
  // before the last line end, so that what the terminal prints next is not coloured.
  const std::string coloured = "\x1B[0;0;36m" + spaces27 + "Nodes around here\n" + spaces27 + rule + "\n\n" +
                               "   \x1B[1;36;40mAlpha Point BBS" + std::string(20, ' ') + "John Doe" +
                               std::string(13, ' ') + "\x1B[0;0;36m49-89-123456\n\n" + "\x1B[1;36;40m" +
                               std::string(22, ' ') + "Press enter to finish view" + "\x1B[0m\n";
  struct Case {
    std::string file;
    StandardOutput output;
    std::vector<std::string> environment;
    std::string shown;
  };
  // Colour needs both a terminal and no NO_COLOR; set to nothing, the variable counts as not set.
  // varn.asc has no sequences to pass or drop, so it looks the same on a terminal and on a pipe.
  const Case cases[] = {
      {"varn.ans", StandardOutput::kTerminal, {}, coloured},
      {"varn.ans", StandardOutput::kTerminal, {"NO_COLOR=1"}, plain},
      {"varn.ans", StandardOutput::kTerminal, {"NO_COLOR="}, coloured},
      {"varn.ans", StandardOutput::kPipe, {}, plain},
      {"varn.asc", StandardOutput::kTerminal, {}, plain},
      {"varn.asc", StandardOutput::kPipe, {}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.output == StandardOutput::kTerminal ? " on a terminal " : " on a pipe ") +
                 testing::PrintToString(c.environment));
    const Outcome shown = RunProgram(BBSLIST_BINARY, {"--show", c.file}, dir.path(), c.environment, c.output);
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, c.shown);
  }
  // Both files are compared after all the cases, so a change made by any one of the runs above
  // would show.
  EXPECT_EQ(ReadFile(dir / "varn.ans"), ansi_list);
  EXPECT_EQ(ReadFile(dir / "varn.asc"), ascii_list);
}

}  // namespace
}  // namespace viewer
