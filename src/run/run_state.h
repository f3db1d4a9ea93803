#pragma once

#include <optional>
#include <string>

namespace run {

// The name of the configuration file in the current directory.
inline constexpr const char* kConfigFileName = "darudazo.cfg";

// What the steps of one run find out and hand on to the steps after them:
// where the data files are, which Friday's nodelist is current and which
// nodelist was found. The files themselves belong to their steps.
struct RunState {
  // The data directory from VARN, ending in a backslash; empty when unset.
  std::string data_dir;
  std::string bbs_config_path;
  std::string list_path;
  // Day of the year of the most recent Friday; zero or less when that Friday
  // lies in the previous year.
  int friday_day = 0;
  // The year of the system date, which such a Friday's day number needs.
  int date_year = 0;
  // Day of the year of the system date: where the last 14 days end.
  int today_day = 0;
  std::string nodelist_path;
  // When the nodelist is a member of the archive at nodelist_path: the
  // member's name as the archive holds it. Nothing when the file itself is
  // the nodelist, read as text.
  std::optional<std::string> nodelist_member;
};

}  // namespace run
