#include "config/upper_case.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace config {
namespace {

// The folding of code page 437: a to z, nine accented letters, and nothing
// else, whatever the host's locale would say about a byte.
TEST(UpperCaseChar, FoldsLettersAndTheNineAccentedOnes) {
  std::map<int, int> expected = {
      {129, 154}, {130, 144}, {132, 142}, {134, 143}, {135, 128},
      {145, 146}, {148, 153}, {164, 165}, {225, 'S'},
  };
  for (int c = 'a'; c <= 'z'; ++c) {
    expected[c] = c - 'a' + 'A';
  }
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    auto it = expected.find(c);
    int want = it == expected.end() ? c : it->second;
    EXPECT_EQ(UpperCaseChar(static_cast<unsigned char>(c)), want);
  }
}

TEST(UpperCaseString, FoldsEveryCharacterAndKeepsTheLength) {
  struct Case {
    std::string text;
    std::string upper;
  };
  const Case cases[] = {
      {"", ""},
      {"mostring", "MOSTRING"},
      {"Mo\xE1tring", "MOSTRING"},
      {"\x84\x94\x81 x", "\x8E\x99\x9A X"},
      {"0123 ,.=?\t", "0123 ,.=?\t"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"\x80\x9A\xC4\xFF", "\x80\x9A\xC4\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpperCaseString(c.text), c.upper);
  }
}

}  // namespace
}  // namespace config
