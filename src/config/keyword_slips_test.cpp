#include "config/keyword_slips.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"

namespace config {
namespace {

// Lines of darudazo.cfg and the slip found in them: the word as written, the
// keyword meant ("" for none) and the blanks before the word.
TEST(KeywordSlip, AWordOneLetterOffAKeywordOrAKeywordAfterBlanks) {
  const struct {
    std::string line;
    std::string word;
    std::string meant;  // empty: no slip
    std::size_t blanks;
    bool keyword_itself;
  } cases[] = {
      // A letter missing, added, changed, two swapped; in any letter case.
      {"UNPAK", "UNPAK", "UNPACK", 0, false},
      {"NODELST NODELIST.099", "NODELST", "NODELIST", 0, false},
      {"MYNTE 240", "MYNTE", "MYNET", 0, false},
      {"myzon 2", "myzon", "MYZONE", 0, false},
      {"NODEEPATH nodes", "NODEEPATH", "NODEPATH", 0, false},
      {"Wholnet", "Wholnet", "WHOLENET", 0, false},
      {"LISTNONMC", "LISTNONMC", "LISTNONCM", 0, false},
      {"NEWSET", "NEWSET", "NEWEST", 0, false},
      {"HEADERLIME Boards", "HEADERLIME", "HEADERLINE", 0, false},
      {"MYNIP 49-89-", "MYNIP", "MYZIP", 0, false},
      // One letter off two keywords: both are named.
      {"OMSTRING mail only", "OMSTRING", "MOSTRING or CMSTRING", 0, false},
      // Any character ends the word, as any character separates a value.
      {"UNPAK=yes", "UNPAK", "UNPACK", 0, false},
      {"MYNTE\t240", "MYNTE", "MYNET", 0, false},
      // Blanks before a keyword, or before a slip.
      {"  MYNET 512", "MYNET", "MYNET", 2, true},
      {" nodelist NODELIST.???", "nodelist", "NODELIST", 1, true},
      {"\tUNPACK", "UNPACK", "UNPACK", 1, true},
      {"  MYNETWORK 2401", "MYNETWORK", "MYNET", 2, true},
      {"  UNPAK", "UNPAK", "UNPACK", 2, false},
      // No slip: a keyword's line, a longer word that begins with a keyword
      // (it is that keyword's line), comments, empty lines, other words.
      {"UNPACK", "", "", 0, false},
      {"MYNETWORK 2401", "", "", 0, false},
      {"Wholenett", "", "", 0, false},
      {"NODELISTNODELIST.???", "", "", 0, false},
      {"; UNPAK is for zipped lists", "", "", 0, false},
      {";UNPAK", "", "", 0, false},
      {"", "", "", 0, false},
      {"   ", "", "", 0, false},
      {"UNBAKK", "", "", 0, false},  // two letters off
      {"NODE", "", "", 0, false},    // four letters off NODELIST
      {"MYNE", "MYNE", "MYNET", 0, false},
      {"Remember the weekly run", "", "", 0, false},
      {"2 MYNET 512", "", "", 0, false},
      // Only the first 80 columns count, as for a keyword.
      {std::string(80, ' ') + "UNPACK", "", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    const std::optional<KeywordSlip> slip = FindKeywordSlip(c.line);
    if (c.meant.empty()) {
      EXPECT_FALSE(slip.has_value()) << slip->word << " -> " << slip->meant;
      continue;
    }
    ASSERT_TRUE(slip.has_value());
    EXPECT_EQ(slip->word, c.word);
    EXPECT_EQ(slip->meant, c.meant);
    EXPECT_EQ(slip->blanks, c.blanks);
    EXPECT_EQ(slip->keyword_itself, c.keyword_itself);
  }
}

// Every keyword with a letter taken out, anywhere, is a slip of it; with
// its own letters only it is none.
TEST(KeywordSlip, EveryKeywordWithALetterMissing) {
  for (std::string_view keyword : KeywordTable()) {
    EXPECT_FALSE(FindKeywordSlip(keyword).has_value()) << keyword;
    for (std::size_t at = 0; at < keyword.size(); ++at) {
      std::string line(keyword);
      line.erase(at, 1);
      SCOPED_TRACE(line);
      const std::optional<KeywordSlip> slip = FindKeywordSlip(line + " value");
      ASSERT_TRUE(slip.has_value());
      EXPECT_NE(slip->meant.find(keyword), std::string::npos);
    }
  }
}

TEST(KeywordSlip, TheNoteNamesTheFileTheLineTheWordAndTheKeyword) {
  EXPECT_EQ(
      KeywordSlipNote("darudazo.cfg", 4, {"UNPAK", "UNPACK", 0, false}),
      "darudazo: darudazo.cfg, line 4: \"UNPAK\" is no keyword, but one letter off UNPACK; the line was "
      "ignored (see darudazo.cfg(5))");
  EXPECT_EQ(
      KeywordSlipNote("darudazo.cfg", 1, {"UNPAK", "UNPACK", 1, false}),
      "darudazo: darudazo.cfg, line 1: \"UNPAK\" is no keyword, but one letter off UNPACK, and it stands "
      "after 1 blank; the line was ignored (see darudazo.cfg(5))");
  EXPECT_EQ(KeywordSlipNote("darudazo.cfg", 2, {"MYNET", "MYNET", 2, true}),
            "darudazo: darudazo.cfg, line 2: MYNET stands after 2 blanks, but a keyword counts only at the "
            "start of its line; the line was ignored (see darudazo.cfg(5))");
}

}  // namespace
}  // namespace config
