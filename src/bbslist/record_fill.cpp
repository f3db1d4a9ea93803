#include "bbslist/record_fill.h"

#include <algorithm>

#include "config/counted_string.h"

namespace bbslist {

namespace {

bool Contains(std::string_view text, std::string_view letters) {
  return text.find(letters) != std::string_view::npos;
}

// A name as the record shows it. The cut comes first, so an underscore
// beyond the field's capacity never turns into a blank inside it.
std::string ShownName(std::string_view name, StringField field) {
  std::string shown = config::Counted(name, field.capacity);
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

}  // namespace

ListingFlags ListingFlagsOf(std::string_view flags_text) {
  ListingFlags flags;
  flags.IsNonCm = !Contains(flags_text, "CM");
  flags.IsMailOnly = Contains(flags_text, "MO");
  return flags;
}

std::string CommentFor(std::string_view flags_text, const config::Settings& settings) {
  // Substring tests on the whole text, not flag by flag: "V32B" also
  // counts as "V32".
  std::string comment;
  if (Contains(flags_text, "V32")) {
    comment += "V32 ";
  }
  if (Contains(flags_text, "V32B")) {
    comment += "V32B ";
  }
  if (Contains(flags_text, "HST")) {
    comment += "HST ";
  }
  if (Contains(flags_text, "MO")) {
    comment += settings.MailOnlyText;
  }
  if (Contains(flags_text, "XX") || Contains(flags_text, "XR")) {
    comment += settings.FreqText;
  }
  return config::Counted(comment, kComment.capacity);
}

void FillRecord(const nodelist::NodeEntry& node, const config::Settings& settings,
                BbsListRecord& record) {
  SetField(record, kName, ShownName(node.SystemName, kName));
  SetField(record, kSysop, ShownName(node.SysopName, kSysop));
  SetField(record, kPhone, node.PhoneNumber);
  SetBaud(record, node.BaudRate);
  SetField(record, kHours, Contains(node.FlagsText, "CM") ? settings.CmText : settings.NoCmText);
  SetField(record, kAddress, node.NodeAddress);
  SetField(record, kSoftware, "varnholt?");
  SetField(record, kComment, CommentFor(node.FlagsText, settings));
}

}  // namespace bbslist
