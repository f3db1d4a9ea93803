/*
 * Checks Cp437ToUtf8 over every byte value. Bytes below 0x80 must come back unchanged, and a table
 * of upper bytes is compared with exact UTF-8. The whole upper half is then checked by form: a
 * strict decoder must accept each result as one character, and no code point may occur twice.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace platform {
namespace {

TEST(Cp437ToUtf8, KnownCharacters) {
  testing_support::TempDir temp;
  struct Glyph {
    unsigned char byte;
    std::string utf8;
  };
  const std::vector<Glyph> glyphs = {
      {0x80, "\u00C7"},  // Ç
      {0x81, "\u00FC"},  // ü
      {0x84, "\u00E4"},  // ä
      {0x94, "\u00F6"},  // ö
      {0x9E, "\u20A7"},  // ₧
      {0xB0, "\u2591"},  // ░
      {0xB3, "\u2502"},  // │
      {0xC4, "\u2500"},  // ─
      {0xCD, "\u2550"},  // ═
      {0xDB, "\u2588"},  // █
      {0xE1, "\u00DF"},  // ß
      {0xE3, "\u03C0"},  // π
      {0xF8, "\u00B0"},  // °
      {0xFE, "\u25A0"},  // ■
      {0xFF, "\u00A0"},  // no-break space
  };
  for (const Glyph& glyph : glyphs) {
    SCOPED_TRACE(static_cast<int>(glyph.byte));
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(glyph.byte))), glyph.utf8);
  }
}

TEST(Cp437ToUtf8, LowerHalfStaysAsItIs) {
  testing_support::TempDir temp;
  std::string lower_half;
  for (int byte = 0; byte < 0x80; ++byte) {
    lower_half.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(Cp437ToUtf8(lower_half), lower_half);
  EXPECT_EQ(Cp437ToUtf8("\x1b[0m a\r\n"), "\x1b[0m a\r\n");
  // 0x01 stays a control byte, even next to bytes that are converted.
  EXPECT_EQ(Cp437ToUtf8("  \xC4\xC4 Nodes \x01"), "  \u2500\u2500 Nodes \x01");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

// The code point of `text` if it is exactly one well-formed UTF-8 sequence
// of a character from U+0080 on.
std::optional<std::uint32_t> SingleUtf8Character(const std::string& text) {
  if (text.empty()) {
    return std::nullopt;
  }
  auto lead = static_cast<unsigned char>(text[0]);
  // A continuation byte in first place, 0x80 to 0xBF, gets length 0 and is turned down below, as
  // ASCII is.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || text.size() != length || lead >= 0xF8) {
    return std::nullopt;
  }
  // Keeps the lead's payload bits: for E2 96 88 the mask is 0x0F, leaving 0x2; the loop then makes
  // 0x96 and 0x2588.
  std::uint32_t code_point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto continuation = static_cast<unsigned char>(text[i]);
    if ((continuation & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code_point = code_point << 6 | (continuation & 0x3F);
  }
  // Indexed by length, the least code point that needs that many bytes: C1 81 decodes to 0x41,
  // below 0x80, and is refused.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length]) {
    return std::nullopt;  // overlong
  }
  // Surrogates belong to UTF-16 and are not valid in UTF-8.
  if (code_point >= 0xD800 && code_point <= 0xDFFF) {
    return std::nullopt;
  }
  return code_point;
}

TEST(Cp437ToUtf8, UpperHalfGivesDistinctWellFormedCharacters) {
  testing_support::TempDir temp;
  std::set<std::uint32_t> seen;
  std::string all;
  std::string expected_all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    std::string one(1, static_cast<char>(byte));
    std::string utf8 = Cp437ToUtf8(one);
    auto code_point = SingleUtf8Character(utf8);
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(code_point.has_value());
    EXPECT_TRUE(seen.insert(*code_point).second) << "U+" << std::hex << *code_point << " twice";
    all += one;
    expected_all += utf8;
  }
  // One call on all the bytes must equal the joined single results, so neighbours don't affect
  // each other.
  EXPECT_EQ(Cp437ToUtf8(all), expected_all);
}

}  // namespace
}  // namespace platform
