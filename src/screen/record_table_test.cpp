#include "screen/record_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace screen {
namespace {

shared::BbsListRecord Record(std::string_view name, std::string_view phone, std::string_view address) {
  shared::BbsListRecord record{};
  shared::SetField(record, shared::kName, name);
  shared::SetField(record, shared::kPhone, phone);
  shared::SetField(record, shared::kAddress, address);
  return record;
}

// Columns in the order asked for, numbered from the number given: the
// records a run appends, numbered as the list will hold them.
TEST(FormatRecordTable, ShowsTheColumnsAskedForNumberedFromTheFirstNumber) {
  const std::vector<shared::BbsListRecord> records = {
      Record("Alpha Point BBS", "49-89-5550123", "2:512/1"),
      Record("Isar M\x84ilbox", "49-89-5550124", "2:512/12"),
  };
  constexpr std::array kColumns = {RecordColumn::kNumber, RecordColumn::kAddress, RecordColumn::kName,
                                   RecordColumn::kPhone};
  EXPECT_EQ(FormatRecordTable(records, kColumns, 9),
            " #  Address   Name             Phone\n"
            "--  --------  ---------------  -------------\n"
            " 9  2:512/1   Alpha Point BBS  49-89-5550123\n"
            "10  2:512/12  Isar Mäilbox     49-89-5550124\n");
}

// A control byte in a damaged field is a glyph, never a command to the
// terminal, and an empty last field leaves no blanks behind.
TEST(FormatRecordTable, ShowsControlBytesAsGlyphsAndEndsLinesAtTheirText) {
  const std::vector<shared::BbsListRecord> records = {Record("\x1B[2J", "", "")};
  constexpr std::array kColumns = {RecordColumn::kName, RecordColumn::kPhone};
  EXPECT_EQ(FormatRecordTable(records, kColumns), "Name  Phone\n----  -----\n←[2J\n");
}

}  // namespace
}  // namespace screen
