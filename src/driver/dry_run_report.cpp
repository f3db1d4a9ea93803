/*
 * Turns the findings of a dry run into text, without touching disk or terminal. DryRunReport
 * builds one long sentence, "the run would ... and end with exit code N", from lines that each
 * begin with a verb: first the BBS list, then the other files, then the display lists.
 * DisplayListsShown renders the contents of those display lists separately, for the caller to put
 * after the report.
 */
#include "driver/dry_run_report.h"

#include <array>

#include "screen/record_table.h"

namespace driver {
namespace {

using Kind = platform::OverlayChange::Kind;

constexpr std::string_view kIndent = "  ";
constexpr std::string_view kTableIndent = "      ";

// Only 1 takes the singular: "1 record", but "0 bytes" and "2 records".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Bytes(std::uint64_t count) { return Counted(count, "byte", "bytes"); }

// The records taken back: whole records, and a cut one after them.
std::string TakenBack(std::uint64_t bytes) {
  // For records of 345 bytes, 690 gives "2 records", 445 gives "1 record and a cut one" and 100
  // gives "a cut record". The count must be above 0, which ListLines checks, since 0 would also
  // read as a cut record.
  const std::uint64_t records = bytes / shared::kRecordSize;
  const bool cut = bytes % shared::kRecordSize != 0;
  if (records == 0) {
    return "a cut record";
  }
  return Counted(records, "record", "records") + (cut ? " and a cut one" : "");
}

std::string ListLines(const DryRunFindings::ListChange& list) {
  std::string lines;
  if (list.bytes_taken_back > 0) {
    lines += std::string(kIndent) + "take back " + TakenBack(list.bytes_taken_back) + " at the end of " +
             list.path + ", appended by a run that did not finish\n";
  }
  const std::size_t count = list.appended.size();
  // With records to show, the line is left open here and closed below by their numbers. Without
  // any, a created list ends its line at once, and an existing one adds nothing.
  if (list.created) {
    lines += std::string(kIndent) + "create " + list.path +
             (count == 0 ? " without a record\n" : " with " + Counted(count, "record", "records"));
  } else if (count > 0) {
    lines += std::string(kIndent) + "append " + Counted(count, "record", "records") + " to " + list.path;
  }
  if (count == 0) {
    return lines;
  }
  // Both ends are included, hence the -1: three records from number 11 on are "records 11 to 13".
  const std::int64_t last = list.first_number + static_cast<std::int64_t>(count) - 1;
  lines += count == 1
               ? " (record " + std::to_string(last) + "):\n"
               : " (records " + std::to_string(list.first_number) + " to " + std::to_string(last) + "):\n";
  constexpr std::array kColumns = {screen::RecordColumn::kNumber, screen::RecordColumn::kAddress,
                                   screen::RecordColumn::kName, screen::RecordColumn::kPhone};
  const std::string table = screen::FormatRecordTable(list.appended, kColumns, list.first_number);
  // Indents the table line by line, carrying each line break along with its line. This relies on
  // the last line ending in a break too, since the next start is counted from the one found.
  for (std::size_t start = 0; start < table.size();) {
    const std::size_t end = table.find('\n', start);
    lines += std::string(kTableIndent) + table.substr(start, end - start + 1);
    start = end + 1;
  }
  return lines;
}

// The size is shown only where bytes are written; moved_from has a meaning only for kMoved.
std::string OtherLine(const DryRunFindings::OtherChange& change) {
  std::string line(kIndent);
  switch (change.kind) {
    case Kind::kCreated:
      line += "create " + change.path + " (" + Bytes(change.size) + ")";
      break;
    case Kind::kReplaced:
      line += "write " + change.path + " (" + Bytes(change.size) + ")";
      break;
    case Kind::kMoved:
      line += "move " + change.moved_from + " to " + change.path;
      break;
    case Kind::kRemoved:
      line += "remove " + change.path;
      break;
    case Kind::kStreamed:
      line += "write " + Bytes(change.size) + " to " + change.path;
      break;
  }
  return line + "\n";
}

// A stream gets "to " before its name, so that the line reads as writing to an output and not as
// naming a file.
std::string DisplayListLine(const DryRunFindings::DisplayList& list) {
  return std::string(kIndent) + "write the " + list.which + " display list " + (list.stream ? "to " : "") +
         list.path + " (" + Bytes(list.bytes.size()) + ")\n";
}

}  // namespace

std::string DryRunReport(const DryRunFindings& findings) {
  std::string changes;
  if (findings.list) {
    changes += ListLines(*findings.list);
  }
  for (const DryRunFindings::OtherChange& change : findings.others) {
    changes += OtherLine(change);
  }
  for (const DryRunFindings::DisplayList& list : findings.display_lists) {
    changes += DisplayListLine(list);
  }
  // Tests the text and not the findings, because a list that is present but has nothing created,
  // appended or taken back yields no line.
  if (changes.empty()) {
    changes = std::string(kIndent) + "change nothing\n";
  }
  // The leading line break sets the report apart from the run's console output above it.
  return "\nDry run: nothing on the disk was changed. Without --dry-run the run would\n" + changes +
         std::string(kIndent) + "and end with exit code " + std::to_string(findings.exit_code) + ".\n";
}

// Gives an empty string when the run wrote no display list; `ansi` is handed on to the rendering
// of each one.
std::string DisplayListsShown(const DryRunFindings& findings, screen::AnsiSequences ansi) {
  std::string shown;
  for (const DryRunFindings::DisplayList& list : findings.display_lists) {
    shown += "\nThe " + list.which + " display list " + (list.stream ? "to " : "") + list.path +
             ", as a caller sees it:\n";
    shown += screen::RenderDisplayList(list.bytes, ansi);
  }
  return shown;
}

}  // namespace driver
