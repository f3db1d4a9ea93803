#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace screen {

// A field's code page 437 text as UTF-8 for the terminal. Every byte becomes
// exactly one character: 0x80 to 0xFF their code page 437 characters, and the
// control bytes 0x00 to 0x1F and 0x7F the glyphs a PC screen shows for them.
std::string ShownText(std::string_view cp437_text);

// The number of characters in a UTF-8 text: what a column of the table is
// measured in.
std::size_t CharacterCount(std::string_view utf8_text);

}  // namespace screen
