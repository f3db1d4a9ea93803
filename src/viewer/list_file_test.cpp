/*
 * Checks on short byte strings what passes for a display list and what does not.
 */
#include "viewer/list_file.h"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

// The last two CR cases begin with a proper CR LF, so they pass the first test and are turned down
// only by the walk over the CRs. "no line end", "Unix line ends" and "empty" fail at once, having
// no CR LF.
TEST(LooksLikeDisplayList, TextWithCrLfLinesAndNoNul) {
  const struct {
    std::string what;
    std::string bytes;
    bool display_list;
  } cases[] = {
      {"an ASCII list", "\r\n   Alpha Point BBS        John Doe   5550123\r\n\r\n      Press enter\x01",
       true},
      {"an ANSI list", "\r\n\x1B[1;36;40m   Alpha Point BBS\x1B[0;0;36m\r\n\r\n\x1B[1;36;40m  Press enter",
       true},
      {"a footer alone", "\r\n  Press enter to finish view\x01", true},
      // A list's records hold NUL bytes where their texts are short.
      {"a record and a piece", std::string("\x0D\r\n") + std::string(340, '\0'), false},
      {"no line end", "Alpha Point BBS", false},
      {"Unix line ends", "Alpha Point BBS\nBeta BBS\n", false},
      {"a CR alone", "\r\nAlpha\rBeta\r\n", false},
      {"a CR at the end", "\r\nAlpha\r", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LooksLikeDisplayList(c.bytes), c.display_list);
  }
}

}  // namespace
}  // namespace viewer
