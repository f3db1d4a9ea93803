// A run of darudazo followed by the viewer on the list it wrote: what a sysop
// does to see what a run added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/viewer_test_support.h"

namespace viewer {
namespace {

using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) { return ::testing_support::SplitLines(text); }

TEST(DemoRun, ViewerShowsTheSystemsTheRunAdded) {
  TempDir dir;
  WriteFile(dir / "darudazo.cfg", "NODELIST NODELIST.099\r\nNODEPATH nodes\r\nMYNET 512\r\n");
  WriteFile(dir / "data" / "config.bbs", std::string(9711, '\0'));
  WriteFile(dir / "nodes" / "NODELIST.099",
            ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 12345\r\n"
            "Zone,2,Europe,Somewhere,Jane_Roe,49-1-1000,9600,CM\r\n"
            "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\r\n"
            ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\r\n"
            "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\r\n"
            ",6,M\x81nchner_Box,Munich,J\x94rg_R\x94hl,49-89-555,2400,MO,XX\r\n"
            ";\r\n\x1A");

  const Outcome run = RunProgram(DARUDAZO_BINARY, {}, dir.path(), {"VARN=data"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string list = ReadFile(dir / "data" / "bbslist.bbs");

  const Outcome shown = RunProgram(BBSLIST_BINARY, {"data/bbslist.bbs"}, dir.path());

  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.err, "");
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

}  // namespace
}  // namespace viewer
