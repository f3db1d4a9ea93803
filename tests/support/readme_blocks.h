#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The code block (indented by four blanks) that follows the paragraph
// holding the line `marker` of a Markdown text, each line without its
// indent and its trailing blanks; empty when there is no such line or block.
std::vector<std::string> BlockAfter(std::string_view markdown, std::string_view marker);

// How `shown` (lines of a program's output) differs from a README's
// `block`, trailing blanks aside, since a reader sees none: empty when they
// agree line for line. A block line that is "..." after its blanks stands
// for any lines in between.
std::string BlockDifference(const std::vector<std::string>& block, const std::vector<std::string>& shown);

}  // namespace testing_support
