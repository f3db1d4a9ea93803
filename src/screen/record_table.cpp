/*
 * Builds a text table in two passes, because a column's width is known only once all its entries
 * have been seen. The first pass turns headings and records into UTF-8 cells and widens the
 * columns to fit; the second pads the cells and joins them into lines. Cells, columns and widths
 * are matched by index throughout, so they must keep the same order and length.
 */
#include "screen/record_table.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "screen/shown_text.h"

namespace screen {
namespace {

enum class Alignment { kLeft, kRight };

std::string_view TitleOf(RecordColumn column) {
  switch (column) {
    case RecordColumn::kNumber:
      return "#";
    case RecordColumn::kName:
      return "Name";
    case RecordColumn::kSysop:
      return "Sysop";
    case RecordColumn::kPhone:
      return "Phone";
    case RecordColumn::kBaud:
      return "Baud";
    case RecordColumn::kHours:
      return "Hours";
    case RecordColumn::kAddress:
      return "Address";
    case RecordColumn::kComment:
      return "Comment";
  }
  // Reached only by a value that is none of the enumerators; without a default label the compiler
  // can warn when a new column lacks its case.
  return "";
}

Alignment AlignmentOf(RecordColumn column) {
  return column == RecordColumn::kNumber || column == RecordColumn::kBaud ? Alignment::kRight
                                                                          : Alignment::kLeft;
}

// The number comes from the caller because a record does not hold its own place in the list.
std::string CellOf(RecordColumn column, std::int64_t number, const shared::BbsListRecord& record) {
  switch (column) {
    case RecordColumn::kNumber:
      return std::to_string(number);
    case RecordColumn::kName:
      return ShownText(shared::GetField(record, shared::kName));
    case RecordColumn::kSysop:
      return ShownText(shared::GetField(record, shared::kSysop));
    case RecordColumn::kPhone:
      return ShownText(shared::GetField(record, shared::kPhone));
    case RecordColumn::kBaud:
      return std::to_string(shared::GetBaud(record));
    case RecordColumn::kHours:
      return ShownText(shared::GetField(record, shared::kHours));
    case RecordColumn::kAddress:
      return ShownText(shared::GetField(record, shared::kAddress));
    case RecordColumn::kComment:
      return ShownText(shared::GetField(record, shared::kComment));
  }
  return {};
}

constexpr std::string_view kGap = "  ";

using Row = std::vector<std::string>;

void AppendRow(std::string& table, const Row& row, std::span<const RecordColumn> columns,
               const std::vector<std::size_t>& widths) {
  std::string line;
  // Where the last cell's own text ends: the padding and gaps after it are
  // left off, so that no line ends in blanks of the table's making.
  std::size_t text_end = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Counted in characters, as the widths are: bytes would pad a cell with ä or ─ too little. The
    // width must be no less than the cell's count, or the unsigned subtraction wraps to a huge
    // padding.
    const std::size_t padding = widths[i] - CharacterCount(row[i]);
    if (i > 0) {
      line += kGap;
    }
    const Alignment alignment = AlignmentOf(columns[i]);
    if (alignment == Alignment::kRight) {
      line.append(padding, ' ');
    }
    line += row[i];
    if (!row[i].empty()) {
      text_end = line.size();
    }
    if (alignment == Alignment::kLeft) {
      line.append(padding, ' ');
    }
  }
  // With widths 4 and 5, the cell ←[2J and an empty one after it build 6 + 2 + 5 = 13 bytes;
  // text_end is 6, so the gap and the padding go.
  line.resize(text_end);
  table += line;
  table += '\n';
}

}  // namespace

std::string FormatRecordTable(std::span<const shared::BbsListRecord> records,
                              std::span<const RecordColumn> columns, std::int64_t first_number) {
  Row heading;
  std::vector<std::size_t> widths;
  for (RecordColumn column : columns) {
    heading.emplace_back(TitleOf(column));
    widths.push_back(CharacterCount(heading.back()));
  }

  std::vector<Row> rows;
  rows.reserve(records.size());
  for (std::size_t n = 0; n < records.size(); ++n) {
    Row& row = rows.emplace_back();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      row.push_back(CellOf(columns[i], first_number + static_cast<std::int64_t>(n), records[n]));
      widths[i] = std::max(widths[i], CharacterCount(row.back()));
    }
  }

  Row rule;
  // Runs after the records have widened the columns: numbers 9 and 10 make the # column two wide,
  // so its rule is two dashes.
  for (std::size_t width : widths) {
    rule.emplace_back(width, '-');
  }

  std::string table;
  AppendRow(table, heading, columns, widths);
  AppendRow(table, rule, columns, widths);
  for (const Row& row : rows) {
    AppendRow(table, row, columns, widths);
  }
  return table;
}

}  // namespace screen
