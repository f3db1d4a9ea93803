#pragma once

#include <string>
#include <string_view>

namespace config {

// The upper-case form of one code page 437 character.
unsigned char UpperCaseChar(unsigned char c);
// A copy of `text` with every character passed through UpperCaseChar.
std::string UpperCaseString(std::string_view text);

}  // namespace config
