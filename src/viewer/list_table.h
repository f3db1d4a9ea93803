#pragma once

#include <span>
#include <string>

#include "shared/list_record.h"

namespace viewer {

// The records as a table for the terminal, in UTF-8: a heading line, a rule,
// then one line per record with its number (counted from 1), name, sysop,
// phone, baud, hours, address and comment, laid out as
// screen::FormatRecordTable lays out every table of records.
std::string FormatListTable(std::span<const shared::BbsListRecord> records);

}  // namespace viewer
