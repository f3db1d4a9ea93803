/*
 * Checks the conversion to UTF-8 on chosen texts and then on each of the 256 byte values, and
 * tests on its own the character count that the second test relies on.
 */
#include "screen/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace screen {
namespace {

using namespace std::string_view_literals;

TEST(ShownText, ShowsCodePage437AsUtf8AndControlBytesAsGlyphs) {
  struct Case {
    std::string_view cp437;
    std::string_view utf8;
  };
  // The sv suffix keeps all three bytes of the row with a NUL; a view made from the plain literal
  // would end at the NUL and be empty.
  const Case cases[] = {
      {"Plain text 123", "Plain text 123"},
      {"M\x81nchen Stra\xE1"
       "e",
       "München Straße"},
      {"\xC4\xC4\xB3", "──│"},
      {"\x1B[31mred", "←[31mred"},  // an escape sequence must not reach the terminal
      {"line\r\nend", "line♪◙end"},
      {"\x00\x01\x7F"sv, " ☺⌂"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.cp437), c.utf8) << "for " << testing::PrintToString(std::string(c.cp437));
  }
}

TEST(ShownText, EveryByteIsOneCharacterAndNoneIsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string shown = ShownText(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(CharacterCount(shown), 1u) << "byte " << byte;
    // Unsigned, because the bytes of a multi-byte character are 0x80 and above and would be
    // negative, thus below 0x20, in a signed char.
    for (unsigned char c : shown) {
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << "byte " << byte << " shows a control character";
    }
  }
}

TEST(CharacterCount, CountsCharactersNotBytes) {
  struct Case {
    std::string_view text;
    std::size_t count;
  };
  const Case cases[] = {{"", 0}, {"abc", 3}, {"ü", 1}, {"a─b", 3}, {"München", 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(CharacterCount(c.text), c.count) << c.text;
  }
}

}  // namespace
}  // namespace screen
