/*
 * Prints records with the table layout shared with other screens, adding only the choice of
 * columns.
 */
#include "viewer/list_table.h"

#include <array>

#include "screen/record_table.h"

namespace viewer {
namespace {

using screen::RecordColumn;

// The order here is the order of the columns from left to right.
constexpr std::array kEveryColumn = {RecordColumn::kNumber,  RecordColumn::kName,   RecordColumn::kSysop,
                                     RecordColumn::kPhone,   RecordColumn::kBaud,   RecordColumn::kHours,
                                     RecordColumn::kAddress, RecordColumn::kComment};

}  // namespace

std::string FormatListTable(std::span<const shared::BbsListRecord> records) {
  return screen::FormatRecordTable(records, kEveryColumn);
}

}  // namespace viewer
