#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program_test_support.h"

namespace testing_support {

// A board's directory for whole runs, in a fresh temporary directory:
// "darudazo.cfg", "config.bbs", "bbslist.bbs" and the nodelist NODELIST.TST
// side by side (VARN is left unset, so the data files are the current
// directory's).
class Board {
 public:
  static constexpr std::string_view kNodelistName = "NODELIST.TST";
  static constexpr std::size_t kRecordSize = 345;

  // Writes the files. "darudazo.cfg" names NODELIST.TST outright and then
  // holds `config`; `nodelist` gets a Ctrl-Z after it. Both take "\n" line
  // ends, which become CR LF. `records` are the list's records, whole.
  Board(std::string_view config_text, std::string_view nodelist_text,
        const std::vector<std::string>& records = {}) {
    WriteFile(dir_ / "darudazo.cfg",
              Dos("NODELIST " + std::string(kNodelistName) + "\n" + std::string(config_text)));
    WriteNodelistBytes(Dos(nodelist_text) + '\x1A');
    WriteFile(dir_ / "config.bbs", BbsConfigBytes());
    std::string list;
    for (const std::string& record : records) {
      list += record;
    }
    WriteFile(dir_ / "bbslist.bbs", list);
  }

  // Replaces the nodelist by exactly these bytes.
  void WriteNodelistBytes(std::string_view bytes) { WriteFile(dir_ / kNodelistName, bytes); }

  Outcome Run(std::string_view standard_input = {}) const {
    return RunProgramBinary(dir_.path(), {}, standard_input);
  }

  std::string ListBytes() const { return ReadFile(dir_ / "bbslist.bbs"); }
  std::string File(std::string_view name) const { return ReadFile(dir_ / name); }

  // The whole records of "bbslist.bbs", each as its 345 bytes.
  std::vector<std::string> Records() const {
    std::string bytes = ListBytes();
    std::vector<std::string> records;
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      records.push_back(bytes.substr(at, kRecordSize));
    }
    return records;
  }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// The text of the counted string whose length byte stands at `offset`.
inline std::string FieldAt(std::string_view record, std::size_t offset) {
  auto length = static_cast<unsigned char>(record[offset]);
  return std::string(record.substr(offset + 1, length));
}

// The console lines from the scan's first line on.
inline std::vector<std::string> ScanLines(const Outcome& outcome) {
  std::vector<std::string> lines = outcome.lines();
  auto first = std::find(lines.begin(), lines.end(), "Adding systems, this may take a few seconds");
  return {first, lines.end()};
}

// The scan lines of a run that ends normally: the scan's first line, then
// `between`, then the count line, an empty line and "Finished.".
inline std::vector<std::string> ScanOutput(const std::vector<std::string>& between, std::int64_t count) {
  std::vector<std::string> lines = {"Adding systems, this may take a few seconds"};
  lines.insert(lines.end(), between.begin(), between.end());
  lines.push_back(std::to_string(count) + " different systems listed now.");
  lines.push_back("");
  lines.push_back("Finished.");
  return lines;
}

// The names in the list's records, in their order.
inline std::vector<std::string> Names(const Board& board) {
  std::vector<std::string> names;
  for (const std::string& record : board.Records()) {
    names.push_back(FieldAt(record, 0));
  }
  return names;
}

}  // namespace testing_support
