#include "viewer/list_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/viewer_test_support.h"

namespace viewer {
namespace {

using testing_support::MakeRecord;

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) { return ::testing_support::SplitLines(text); }

TEST(FormatListTable, AlignsColumnsByCharactersWithCodePage437Text) {
  const std::vector<shared::BbsListRecord> records = {
      MakeRecord({"Alpha Point BBS", "John Doe", "49-89-123456", 9600, "24 hrs.", "2:512/5", "V32 V32B "}),
      MakeRecord({"M\x81nchner Box", "J\x94rg R\x94hl", "49-89-555", 38400, "=NOT= 24h.", "2:512/12", ""}),
  };
  // The second record's umlauts take two bytes each in UTF-8 but one column.
  // Its empty comment leaves no blanks at the end of its line; the first
  // record's comment keeps its own trailing blank.
  EXPECT_EQ(FormatListTable(records),
            "#  Name             Sysop      Phone          Baud  Hours       Address   Comment\n"
            "-  ---------------  ---------  ------------  -----  ----------  --------  ---------\n"
            "1  Alpha Point BBS  John Doe   49-89-123456   9600  24 hrs.     2:512/5   V32 V32B \n"
            "2  Münchner Box     Jörg Röhl  49-89-555     38400  =NOT= 24h.  2:512/12\n");
}

TEST(FormatListTable, EmptyListGivesTheHeadingAlone) {
  EXPECT_EQ(FormatListTable({}),
            "#  Name  Sysop  Phone  Baud  Hours  Address  Comment\n"
            "-  ----  -----  -----  ----  -----  -------  -------\n");
}

TEST(FormatListTable, LengthByteBeyondCapacityShowsTheWholeField) {
  // Every byte 'A' (65): each length byte exceeds its field's capacity.
  shared::BbsListRecord damaged;
  damaged.fill('A');
  const auto lines = Lines(FormatListTable(std::vector{damaged}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "1  " + std::string(40, 'A') + "  " + std::string(35, 'A') + "  " +
                          std::string(15, 'A') + "  16705  " + std::string(11, 'A') + "  " +
                          std::string(15, 'A') + "  " + std::string(60, 'A'));
}

TEST(FormatListTable, NumbersRecordsFromOneRightAligned) {
  const std::vector<shared::BbsListRecord> records(10, MakeRecord({"Box", "Op", "1", 300, "", "", ""}));
  const auto lines = Lines(FormatListTable(records));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].substr(0, 4), " #  ");
  EXPECT_EQ(lines[2].substr(0, 4), " 1  ");
  EXPECT_EQ(lines[11].substr(0, 4), "10  ");
}

}  // namespace
}  // namespace viewer
