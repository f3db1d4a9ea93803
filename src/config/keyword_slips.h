#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// A line of "darudazo.cfg" that was meant for a keyword but is not read as
// its line, as a sysop's slip of the keyboard makes one: a first word one
// letter off a keyword (a letter missing, added or changed, or two letters
// swapped, in any letter case), or a keyword with blanks before it. The
// line is ignored all the same; this only tells why.
struct KeywordSlip {
  std::string word;             // the line's first word, as written
  std::string meant;            // the keyword meant; "MYNET or MYZIP" for two
  std::size_t blanks = 0;       // blanks and tabs in front of the word
  bool keyword_itself = false;  // the word is a keyword, only not in column 1
};

// The slip in `line` (its first 80 columns), or nothing: a line that is
// read as a keyword's, a comment, an empty line and any other word get none.
std::optional<KeywordSlip> FindKeywordSlip(std::string_view line);

// The line on the standard error for a slip in line `line_number` (from 1)
// of the configuration file `file`, as the host names it.
std::string KeywordSlipNote(std::string_view file, int line_number, const KeywordSlip& slip);

}  // namespace config
