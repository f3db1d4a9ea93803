// Whole runs of the built program on a darudazo.cfg with a line meant for a
// keyword that is not read as one: the line is ignored as it always was, so
// the console and every file are those of a run without it, and one line on
// the standard error names the file, the line, the word and the keyword.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

const std::string kNet =
    "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
    ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
    ",2,Mail_Only,Munich,Sysop_Two,49-89-2,9600,CM,MO\n;\n";

TEST(KeywordSlipsRun, TheSlipIsNamedAndTheRunIsAsWithoutTheLine) {
  const struct {
    std::string slip_line;  // put in as the third line of darudazo.cfg
    std::string note;       // the whole standard error
  } cases[] = {
      {"UNPAK",
       "darudazo: darudazo.cfg, line 3: \"UNPAK\" is no keyword, but one letter off UNPACK; the line was "
       "ignored (see darudazo.cfg(5))\n"},
      {"MYNTE 240",
       "darudazo: darudazo.cfg, line 3: \"MYNTE\" is no keyword, but one letter off MYNET; the line was "
       "ignored (see darudazo.cfg(5))\n"},
      {"nodelst NODELIST.099",
       "darudazo: darudazo.cfg, line 3: \"nodelst\" is no keyword, but one letter off NODELIST; the line was "
       "ignored (see darudazo.cfg(5))\n"},
      {"LISTOM",
       "darudazo: darudazo.cfg, line 3: \"LISTOM\" is no keyword, but one letter off LISTMO; the line was "
       "ignored (see darudazo.cfg(5))\n"},
      {"  LISTMO",
       "darudazo: darudazo.cfg, line 3: LISTMO stands after 2 blanks, but a keyword counts only at the start "
       "of its line; the line was ignored (see darudazo.cfg(5))\n"},
      // The Part's own rules stay: a comment, and a longer word that begins
      // with a keyword, which is that keyword's line.
      {"; LISTOM is no keyword", ""},
      {"LISTMOST", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slip_line);
    const bool read_as_keyword = c.slip_line == "LISTMOST";
    Board with_slip("MYNET 512\n" + c.slip_line + "\n", kNet);
    Board without(read_as_keyword ? "MYNET 512\nLISTMO\n" : "MYNET 512\n", kNet);
    const Outcome slipped = with_slip.Run();
    const Outcome plain = without.Run();
    EXPECT_EQ(slipped.exit_code, 0);
    EXPECT_EQ(slipped.error_output, c.note);
    EXPECT_EQ(plain.error_output, "");
    EXPECT_EQ(slipped.console, plain.console);
    EXPECT_EQ(with_slip.ListBytes(), without.ListBytes());
    EXPECT_EQ(with_slip.File("varn.ans"), without.File("varn.ans"));
    EXPECT_EQ(with_slip.File("varn.asc"), without.File("varn.asc"));
  }
}

// Each slip gets its own line, in the order of the file, with its number
// as an editor counts lines whatever ends them.
TEST(KeywordSlipsRun, EverySlipOfTheFileInItsOrder) {
  Board board("", kNet);
  WriteFile(board.dir() / "darudazo.cfg",
            "NODELIST NODELIST.TST\rMYNTE 512\nMYNET 512\r\n; comment\r\n UNPACK\rNEWSET\r\n");
  const Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(
      SplitLines(outcome.error_output),
      (std::vector<std::string>{
          "darudazo: darudazo.cfg, line 2: \"MYNTE\" is no keyword, but one letter off MYNET; the line "
          "was ignored (see darudazo.cfg(5))",
          "darudazo: darudazo.cfg, line 5: UNPACK stands after 1 blank, but a keyword counts only at the "
          "start of its line; the line was ignored (see darudazo.cfg(5))",
          "darudazo: darudazo.cfg, line 6: \"NEWSET\" is no keyword, but one letter off NEWEST; the line "
          "was ignored (see darudazo.cfg(5))",
      }));
  EXPECT_EQ(Names(board), (std::vector<std::string>{"First BBS", "Mail Only"}));
}

}  // namespace
}  // namespace testing_support
