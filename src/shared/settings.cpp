#include "shared/settings.h"

namespace shared {

Settings DefaultSettings() {
  Settings settings;
  settings.AnsiListName = "varn.ans";
  settings.AsciiListName = "varn.asc";
  settings.ListsEnabled = true;
  settings.ListNonCm = false;
  settings.ListMailOnly = false;
  settings.HeaderGiven = false;
  settings.FooterGiven = false;
  settings.HeaderLine = std::string(27, ' ') + "Nodes around here";
  settings.FooterLine = std::string(22, ' ') + "Press enter to finish view" + '\x01';
  settings.SeparatorLine = std::string(27, ' ') + std::string(17, '\xC4');
  settings.MailOnlyText = "=NO= BBS";
  settings.NoCmText = "=NOT= 24h.";
  settings.CmText = "24 hrs.";
  settings.FreqText = "offers Freq";
  settings.MyZone = "2";
  settings.WholeNet = false;
  return settings;
}

}  // namespace shared
