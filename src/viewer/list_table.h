#pragma once

#include <span>
#include <string>

#include "shared/list_record.h"

namespace viewer {

// The records as a table for the terminal, in UTF-8: a heading line, a rule,
// then one line per record with its number (counted from 1), name, sysop,
// phone, baud, hours, address and comment. Every column is as wide, in
// characters, as its widest entry; columns are two spaces apart.
std::string FormatListTable(std::span<const shared::BbsListRecord> records);

}  // namespace viewer
