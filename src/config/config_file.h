#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/text_reader.h"
#include "run/console.h"
#include "shared/settings.h"

namespace config {

// The buffer the configuration file is read through.
inline constexpr std::size_t kConfigBufferSize = 1024;
// Only this many characters of a configuration line count; the rest of a
// longer line is ignored.
inline constexpr std::size_t kConfigLineWidth = 80;

// The keywords in the order every line is tried against them.
std::vector<std::string_view> KeywordTable();

// Applies one line of the configuration file: when it begins in column 1
// with a keyword (in any letter case) followed by one separator character,
// the keyword takes effect with the rest of the line up to column 80.
// Any other line changes nothing.
void ApplyConfigLine(shared::Settings& settings, std::string_view line);

// "darudazo.cfg" in the current directory, read through a buffer of
// kConfigBufferSize. It stays open from its reading until the display
// settings have been reported; a stop in between leaves its closing to the
// end of the run.
class ConfigFile {
 public:
  ConfigFile(platform::Disk& disk, run::Console& console);

  // Opens the file and applies its keywords to `settings`, line by line.
  // Ends the run when the file does not open, or its reading fails.
  void Read(shared::Settings& settings);
  // Closes the file that Read left open. May end the run.
  void Close();

 private:
  const platform::Disk& disk_;
  run::Console& console_;
  platform::TextReader file_;
};

}  // namespace config
