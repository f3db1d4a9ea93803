#pragma once

#include <string>

namespace shared {

// How the operator's net is read.
enum class ScanMode {
  // The weekly list of old: from the Host line of the net to a ";" alone,
  // and only as far as the first node whose phone number is listed already.
  kWeekly,
  // Every system of the net, in the lists of today: zone and net are found
  // by their numbers, the net ends at the next Zone, Region or Host line,
  // and a node without a phone number or already listed is passed over.
  kWholeNet,
};

// The configurable values of a run. DefaultSettings gives them their start
// values; the lines of "darudazo.cfg" change them.
struct Settings {
  std::string ansi_list_name;
  std::string ascii_list_name;
  bool lists_enabled = true;
  bool list_non_cm = false;
  bool list_mail_only = false;
  std::string header_line;
  std::string header_text;
  bool header_given = false;
  std::string footer_line;
  bool footer_given = false;
  std::string separator_line;
  std::string mail_only_text;
  std::string no_cm_text;
  std::string cm_text;
  std::string freq_text;
  std::string my_net;
  std::string my_zip;
  std::string my_zone;
  std::string nodelist_name;
  std::string node_path;
  ScanMode scan_mode = ScanMode::kWeekly;
  // A nodelist inside an archive (zip, 7z, LHA, RAR, gzip and more) is read
  // directly: named outright, and also found as the week's issue packed
  // under a name of its own (NODELIST.Z52 for NODELIST.352).
  bool unpack = false;
  // When neither weekly issue is there, the newest nodelist of the last 14
  // days named like NODELIST with a day number for its "???" is read, such
  // as a daily list.
  bool newest = false;
};

// The start values of every setting.
Settings DefaultSettings();

}  // namespace shared
