#pragma once

#include <string>

namespace shared {

// The configurable values of a run. PrepareDataFiles gives them their start
// values; the lines of "darudazo.cfg" change them.
struct Settings {
  std::string AnsiListName;
  std::string AsciiListName;
  bool ListsEnabled = true;
  bool ListNonCm = false;
  bool ListMailOnly = false;
  std::string HeaderLine;
  std::string HeaderText;
  bool HeaderGiven = false;
  std::string FooterLine;
  bool FooterGiven = false;
  std::string SeparatorLine;
  std::string MailOnlyText;
  std::string NoCmText;
  std::string CmText;
  std::string FreqText;
  std::string MyNet;
  std::string MyZip;
  std::string MyZone;
  std::string NodelistName;
  std::string NodePath;
  // Every system of the net is looked for, in the lists of today: lines
  // end at LF too, zone and net are found by their numbers, and a node
  // without a phone number or already listed is passed over.
  bool WholeNet = false;
};

// The start values of every setting.
Settings DefaultSettings();

}  // namespace shared
