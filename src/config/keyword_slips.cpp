#include "config/keyword_slips.h"

#include <utility>

#include "config/config_file.h"
#include "config/upper_case.h"

namespace config {

namespace {

// The keyword that `upper_text`, upper-cased, begins with: the one whose
// line it is, whatever follows (no keyword begins with another).
std::optional<std::string_view> KeywordAtStart(std::string_view upper_text) {
  for (std::string_view keyword : KeywordTable()) {
    if (upper_text.starts_with(keyword)) {
      return keyword;
    }
  }
  return std::nullopt;
}

// True when `a` and `b` differ by one letter: one missing or added, one
// changed, or two neighbours swapped.
bool OneLetterOff(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  if (a.size() == b.size() + 1) {
    std::size_t at = 0;
    while (at < b.size() && a[at] == b[at]) {
      ++at;
    }
    return a.substr(at + 1) == b.substr(at);
  }
  if (a.size() != b.size()) {
    return false;
  }
  std::size_t at = 0;
  while (at < a.size() && a[at] == b[at]) {
    ++at;
  }
  if (at == a.size()) {
    return false;  // the same word
  }
  if (a.substr(at + 1) == b.substr(at + 1)) {
    return true;  // one letter changed
  }
  return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] &&
         a.substr(at + 2) == b.substr(at + 2);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<KeywordSlip> FindKeywordSlip(std::string_view line) {
  line = line.substr(0, kConfigLineWidth);
  // Upper-cased as the keywords are compared, so that "unpak" is a slip too;
  // the word is shown as written.
  const std::string upper = UpperCaseString(line);
  if (KeywordAtStart(upper)) {
    return std::nullopt;
  }
  std::size_t blanks = 0;
  while (blanks < line.size() && IsBlank(line[blanks])) {
    ++blanks;
  }
  std::size_t end = blanks;
  while (end < upper.size() && upper[end] >= 'A' && upper[end] <= 'Z') {
    ++end;
  }
  const std::string_view upper_word = std::string_view(upper).substr(blanks, end - blanks);
  if (upper_word.empty()) {
    return std::nullopt;
  }
  KeywordSlip slip{std::string(line.substr(blanks, end - blanks)), "", blanks, false};
  // A keyword after blanks is read as it would be in column 1: a longer
  // word that begins with it is that keyword too.
  if (blanks > 0) {
    if (std::optional<std::string_view> keyword = KeywordAtStart(std::string_view(upper).substr(blanks))) {
      slip.meant = std::string(*keyword);
      slip.keyword_itself = true;
      return slip;
    }
  }
  for (std::string_view keyword : KeywordTable()) {
    if (OneLetterOff(upper_word, keyword)) {
      slip.meant += (slip.meant.empty() ? "" : " or ") + std::string(keyword);
    }
  }
  if (slip.meant.empty()) {
    return std::nullopt;
  }
  return slip;
}

std::string KeywordSlipNote(std::string_view file, int line_number, const KeywordSlip& slip) {
  std::string note = "darudazo: " + std::string(file) + ", line " + std::to_string(line_number) + ": ";
  if (slip.keyword_itself) {
    note += slip.meant + " stands after " + std::to_string(slip.blanks) +
            (slip.blanks == 1 ? " blank" : " blanks") +
            ", but a keyword counts only at the start of its line";
  } else {
    note += "\"" + slip.word + "\" is no keyword, but one letter off " + slip.meant;
    if (slip.blanks > 0) {
      note +=
          ", and it stands after " + std::to_string(slip.blanks) + (slip.blanks == 1 ? " blank" : " blanks");
    }
  }
  return note + "; the line was ignored (see darudazo.cfg(5))";
}

}  // namespace config
