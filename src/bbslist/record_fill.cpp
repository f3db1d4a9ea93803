#include "bbslist/record_fill.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace bbslist {

namespace {

// Stores a name as the record shows it. The cut comes first, so an
// underscore beyond the field's capacity never turns into a blank inside
// it; the blanks are put in the record's own bytes.
void SetShownName(shared::BbsListRecord& record, shared::StringField field, std::string_view name) {
  shared::SetField(record, field, name);
  auto first = record.begin() + static_cast<std::ptrdiff_t>(field.offset + 1);
  std::replace(first, first + record[field.offset], '_', ' ');
}

// The comment put together where it is cut: never longer than its field.
class Comment {
 public:
  void Append(std::string_view piece) {
    const std::size_t n = std::min(piece.size(), text_.size() - size_);
    std::memcpy(text_.data() + size_, piece.data(), n);
    size_ += n;
  }
  std::string_view text() const { return std::string_view(text_.data(), size_); }

 private:
  std::array<char, shared::kComment.capacity> text_{};
  std::size_t size_ = 0;
};

shared::ListingFlags ListingFlagsFrom(const FlagLetters& letters) {
  shared::ListingFlags flags;
  flags.is_non_cm = !letters.cm;
  flags.is_mail_only = letters.mo;
  return flags;
}

}  // namespace

FlagLetters FlagLettersOf(std::string_view flags_text) {
  // Substring tests on the whole text, not flag by flag: "V32B" also
  // counts as "V32", and "XCM" holds "CM". Every place is looked at as the
  // start of each of them.
  FlagLetters found;
  const std::size_t size = flags_text.size();
  for (std::size_t i = 0; i + 1 < size; ++i) {
    const char next = flags_text[i + 1];
    switch (flags_text[i]) {
      case 'C':
        found.cm = found.cm || next == 'M';
        break;
      case 'M':
        found.mo = found.mo || next == 'O';
        break;
      case 'X':
        found.freq = found.freq || next == 'X' || next == 'R';
        break;
      case 'H':
        found.hst = found.hst || (next == 'S' && i + 2 < size && flags_text[i + 2] == 'T');
        break;
      case 'V':
        if (next == '3' && i + 2 < size && flags_text[i + 2] == '2') {
          found.v32 = true;
          found.v32b = found.v32b || (i + 3 < size && flags_text[i + 3] == 'B');
        }
        break;
      default:
        break;
    }
  }
  return found;
}

shared::ListingFlags ListingFlagsOf(std::string_view flags_text) {
  return ListingFlagsFrom(FlagLettersOf(flags_text));
}

shared::ListingFlags FillRecord(const shared::NodeEntry& node, const shared::Settings& settings,
                                shared::BbsListRecord& record) {
  const FlagLetters letters = FlagLettersOf(node.flags_text);
  SetShownName(record, shared::kName, node.system_name);
  SetShownName(record, shared::kSysop, node.sysop_name);
  shared::SetField(record, shared::kPhone, node.phone_number);
  shared::SetBaud(record, node.baud_rate);
  shared::SetField(record, shared::kHours, letters.cm ? settings.cm_text : settings.no_cm_text);
  shared::SetField(record, shared::kAddress, node.node_address);
  shared::SetField(record, shared::kSoftware, "varnholt?");
  Comment comment;
  if (letters.v32) {
    comment.Append("V32 ");
  }
  if (letters.v32b) {
    comment.Append("V32B ");
  }
  if (letters.hst) {
    comment.Append("HST ");
  }
  if (letters.mo) {
    comment.Append(settings.mail_only_text);
  }
  if (letters.freq) {
    comment.Append(settings.freq_text);
  }
  shared::SetField(record, shared::kComment, comment.text());
  return ListingFlagsFrom(letters);
}

}  // namespace bbslist
