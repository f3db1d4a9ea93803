#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "program_test_support.h"

namespace platform {
namespace {

// Only A to Z fold: the bytes next to them in ASCII, and the letters of
// the code page (CP437 0x8E is an A with diaeresis), stay as they are.
TEST(Ascii, OnlyTheAsciiLettersHaveAnotherCase) {
  testing_support::TempDir temp;
  EXPECT_EQ(LowerAscii(std::string_view("NODELIST.Z99 @[`{ \x8E\x84")), "nodelist.z99 @[`{ \x8E\x84");
  EXPECT_EQ(LowerAscii('A'), 'a');
  EXPECT_EQ(LowerAscii('Z'), 'z');
  EXPECT_EQ(LowerAscii('@'), '@');
  EXPECT_EQ(LowerAscii('['), '[');
  EXPECT_EQ(LowerAscii('\xC1'), '\xC1');

  struct Pair {
    std::string_view a, b;
    bool equal;
  };
  const Pair pairs[] = {
      {"NODELIST.099", "nodelist.099", true},
      {"NodeList.Z99", "nODElIST.z99", true},
      {"", "", true},
      {"NODELIST.099", "NODELIST.09", false},
      {"NODELIST.099", "NODELIST.098", false},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit, but are no letters
      {"[", "{", false},
      {"\x8E", "\x84", false},
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3), true},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.a) + " / " + std::string(pair.b));
    EXPECT_EQ(EqualIgnoringAsciiCase(pair.a, pair.b), pair.equal);
    EXPECT_EQ(EqualIgnoringAsciiCase(pair.b, pair.a), pair.equal);
  }
}

}  // namespace
}  // namespace platform
