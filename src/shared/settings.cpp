/*
 * Supplies the values a run starts from. The strings not assigned here, such as my_net and
 * node_path, start empty.
 */
#include "shared/settings.h"

namespace shared {

Settings DefaultSettings() {
  Settings settings;
  settings.ansi_list_name = "varn.ans";
  settings.ascii_list_name = "varn.asc";
  settings.lists_enabled = true;
  settings.list_non_cm = false;
  settings.list_mail_only = false;
  settings.header_given = false;
  settings.footer_given = false;
  settings.header_line = std::string(27, ' ') + "Nodes around here";
  settings.footer_line = std::string(22, ' ') + "Press enter to finish view" + '\x01';
  // The rule begins below the header's first letter and is as long as "Nodes around here", 17
  // characters; 0xC4 is the horizontal line of code page 437.
  settings.separator_line = std::string(27, ' ') + std::string(17, '\xC4');
  settings.mail_only_text = "=NO= BBS";
  settings.no_cm_text = "=NOT= 24h.";
  settings.cm_text = "24 hrs.";
  settings.freq_text = "offers Freq";
  settings.my_zone = "2";
  settings.scan_mode = ScanMode::kWeekly;
  settings.unpack = false;
  settings.newest = false;
  return settings;
}

}  // namespace shared
