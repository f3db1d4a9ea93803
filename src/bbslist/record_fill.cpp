#include "bbslist/record_fill.h"

#include <algorithm>

#include "shared/counted_string.h"

namespace bbslist {

namespace {

bool Contains(std::string_view text, std::string_view letters) {
  return text.find(letters) != std::string_view::npos;
}

// Stores a name as the record shows it. The cut comes first, so an
// underscore beyond the field's capacity never turns into a blank inside
// it; the blanks are put in the record's own bytes.
void SetShownName(shared::BbsListRecord& record, shared::StringField field, std::string_view name) {
  shared::SetField(record, field, name);
  auto first = record.begin() + static_cast<std::ptrdiff_t>(field.offset + 1);
  std::replace(first, first + record[field.offset], '_', ' ');
}

}  // namespace

shared::ListingFlags ListingFlagsOf(std::string_view flags_text) {
  shared::ListingFlags flags;
  flags.is_non_cm = !Contains(flags_text, "CM");
  flags.is_mail_only = Contains(flags_text, "MO");
  return flags;
}

std::string CommentFor(std::string_view flags_text, const shared::Settings& settings) {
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
    comment += settings.mail_only_text;
  }
  if (Contains(flags_text, "XX") || Contains(flags_text, "XR")) {
    comment += settings.freq_text;
  }
  return shared::Counted(comment, shared::kComment.capacity);
}

void FillRecord(const shared::NodeEntry& node, const shared::Settings& settings,
                shared::BbsListRecord& record) {
  SetShownName(record, shared::kName, node.system_name);
  SetShownName(record, shared::kSysop, node.sysop_name);
  shared::SetField(record, shared::kPhone, node.phone_number);
  shared::SetBaud(record, node.baud_rate);
  shared::SetField(record, shared::kHours,
                   Contains(node.flags_text, "CM") ? settings.cm_text : settings.no_cm_text);
  shared::SetField(record, shared::kAddress, node.node_address);
  shared::SetField(record, shared::kSoftware, "varnholt?");
  shared::SetField(record, shared::kComment, CommentFor(node.flags_text, settings));
}

}  // namespace bbslist
