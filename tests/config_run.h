#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program_test_support.h"

namespace testing_support {

// A directory ready for a run: the configuration file and an empty
// "config.bbs"; VARN is left unset, so the data files are looked for here.
inline void PrepareRunDirectory(const TempDir& dir, std::string_view config_text) {
  WriteFile(dir / "darudazo.cfg", config_text);
  WriteFile(dir / "config.bbs", BbsConfigBytes(0));
}

// The lines of the configuration step: from "Checking configfile" to the
// first line of the nodelist scan, the count line or the end of the run.
inline std::vector<std::string> ConfigLines(const Outcome& outcome) {
  std::vector<std::string> lines;
  bool in_config = false;
  for (const std::string& line : outcome.lines()) {
    if (line == "Checking configfile") {
      in_config = true;
    }
    if (line.starts_with("Adding systems") || line.ends_with(" different systems listed now.")) {
      break;
    }
    if (in_config) {
      lines.push_back(line);
    }
  }
  return lines;
}

// What a display list holds after a run that listed no system.
inline std::string FooterOnlyAscii(std::string_view footer_line) { return "\r\n" + std::string(footer_line); }
inline std::string FooterOnlyAnsi(std::string_view footer_line) {
  return "\r\n\x1B[1;36;40m" + std::string(footer_line);
}
inline const std::string kDefaultFooterLine = std::string(22, ' ') + "Press enter to finish view\x01";

}  // namespace testing_support
