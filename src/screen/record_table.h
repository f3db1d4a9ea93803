#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shared/list_record.h"

namespace screen {

// A column of a table of list records.
enum class RecordColumn {
  kNumber,  // the record's number in the list, counted from 1
  kName,
  kSysop,
  kPhone,
  kBaud,
  kHours,
  kAddress,
  kComment,
};

// The records as a table for the terminal, in UTF-8, in the given columns:
// a heading line, a rule, then one line per record. The first record has
// the number `first_number`, each next one the number after. The fields'
// code page 437 is shown as shown_text.h shows it. Every column is as wide,
// in characters, as its widest entry, numbers to the right, texts to the
// left; columns are two spaces apart, and no line ends in blanks of the
// table's making.
std::string FormatRecordTable(std::span<const shared::BbsListRecord> records,
                              std::span<const RecordColumn> columns, std::int64_t first_number = 1);

}  // namespace screen
