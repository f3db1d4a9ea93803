/*
 * Lays records out as aligned text in two passes, because a column's width is known only after the
 * last record. The first pass turns each record into a row of finished strings and widens the
 * columns to fit; the second pads and joins the heading, the rule and the rows. Cells are matched
 * to columns by position alone.
 */
#include "viewer/list_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "viewer/display_text.h"

namespace viewer {
namespace {

enum class Alignment { kLeft, kRight };

struct Column {
  std::string_view title;
  Alignment alignment;
};

// The order here must be that of the cells in RecordRow. A column added here without a cell there
// still compiles and shows up empty.
constexpr std::array<Column, 8> kColumns = {{
    {"#", Alignment::kRight},
    {"Name", Alignment::kLeft},
    {"Sysop", Alignment::kLeft},
    {"Phone", Alignment::kLeft},
    {"Baud", Alignment::kRight},
    {"Hours", Alignment::kLeft},
    {"Address", Alignment::kLeft},
    {"Comment", Alignment::kLeft},
}};

constexpr std::string_view kGap = "  ";

using Row = std::array<std::string, kColumns.size()>;

Row RecordRow(std::size_t number, const shared::BbsListRecord& record) {
  return {std::to_string(number),
          ShownText(shared::GetField(record, shared::kName)),
          ShownText(shared::GetField(record, shared::kSysop)),
          ShownText(shared::GetField(record, shared::kPhone)),
          std::to_string(shared::GetBaud(record)),
          ShownText(shared::GetField(record, shared::kHours)),
          ShownText(shared::GetField(record, shared::kAddress)),
          ShownText(shared::GetField(record, shared::kComment))};
}

void AppendRow(std::string& table, const Row& row, const std::array<std::size_t, kColumns.size()>& widths) {
  std::string line;
  // Where the last cell's own text ends: the padding and gaps after it are
  // left off, so that no line ends in blanks of the table's making.
  std::size_t text_end = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Counted in characters, not bytes: "Jörg Röhl" is 11 bytes but fills a column of 9 with no
    // padding. The width must be at least the count, or this unsigned subtraction wraps to a huge
    // number.
    const std::size_t padding = widths[i] - CharacterCount(row[i]);
    if (i > 0) {
      line += kGap;
    }
    if (kColumns[i].alignment == Alignment::kRight) {
      line.append(padding, ' ');
    }
    line += row[i];
    // An empty cell in mid-row keeps its padding, since a later cell with text moves the end past
    // it.
    if (!row[i].empty()) {
      text_end = line.size();
    }
    if (kColumns[i].alignment == Alignment::kLeft) {
      line.append(padding, ' ');
    }
  }
  line.resize(text_end);
  table += line;
  table += '\n';
}

}  // namespace

std::string FormatListTable(std::span<const shared::BbsListRecord> records) {
  Row heading;
  std::array<std::size_t, kColumns.size()> widths{};
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    heading[i] = kColumns[i].title;
    // Starting from the titles keeps the columns at least that wide, even with no records.
    widths[i] = CharacterCount(heading[i]);
  }

  std::vector<Row> rows;
  rows.reserve(records.size());
  for (std::size_t n = 0; n < records.size(); ++n) {
    rows.push_back(RecordRow(n + 1, records[n]));
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      widths[i] = std::max(widths[i], CharacterCount(rows.back()[i]));
    }
  }

  Row rule;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    rule[i] = std::string(widths[i], '-');
  }

  std::string table;
  AppendRow(table, heading, widths);
  AppendRow(table, rule, widths);
  for (const Row& row : rows) {
    AppendRow(table, row, widths);
  }
  return table;
}

}  // namespace viewer
