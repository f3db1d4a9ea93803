/*
 * Feeds RenderDisplayList a table of small display lists and compares whole output strings, so
 * that a missing reset or a surplus line end fails too. Each input is rendered twice, with
 * sequences passed and with them dropped, and the two results differ only where a sequence that
 * shapes the view is present.
 */
#include "screen/display_view.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace screen {
namespace {

TEST(RenderDisplayList, ShowsTheTextAsACallerSeesIt) {
  struct Case {
    std::string name;
    std::string cp437;
    std::string passed;   // to a terminal
    std::string dropped;  // to a pipe
  };
  // In the overlong row the sequence would be 2 + 40 + 1 = 43 bytes, above the limit of 32, so
  // only its ESC goes and the rest shows as text. Literals are split after \x01 and \x07 because a
  // hex escape would take the b that follows as another digit. The NUL row gives its length, 3,
  // since a string built from the bare literal would end at the NUL.
  const Case cases[] = {
      {"CR LF ends lines, the last line gets its end", "one\r\ntwo", "one\ntwo\n", "one\ntwo\n"},
      {"a CR or an LF alone ends a line too", "a\rb\nc\r\n", "a\nb\nc\n", "a\nb\nc\n"},
      {"an empty line stays", "a\r\n\r\nb\r\n", "a\n\nb\n", "a\n\nb\n"},
      {"code page 437 as UTF-8", "\xC4\xC4 M\x81nchen\r\n", "── München\n", "── München\n"},
      {"the end-of-view mark is not shown", "view\x01", "view\n", "view\n"},
      {"the mark before a Ctrl-Z neither", "view\x01\x1A", "view\n", "view\n"},
      {"a 1 inside the text is a glyph",
       "a\x01"
       "b\r\n",
       "a☺b\n", "a☺b\n"},
      {"other control bytes are glyphs, a tab stays", "\x07\t\x7F", "•\t⌂\n", "•\t⌂\n"},
      {"Ctrl-Z ends the text", "shown\r\n\x1Anot shown", "shown\n", "shown\n"},
      {"colours pass to a terminal, and are reset at the end", "\x1B[0;0;36mhead\r\n   \x1B[1;36;40mname",
       "\x1B[0;0;36mhead\n   \x1B[1;36;40mname\x1B[0m\n", "head\n   name\n"},
      {"after a last line end, the reset alone follows", "\x1B[1mx\r\n", "\x1B[1mx\n\x1B[0m", "x\n"},
      {"cursor moves and erasing pass", "\x1B[2J\x1B[1;1H\x1B[5Cx\x1B[K",
       "\x1B[2J\x1B[1;1H\x1B[5Cx\x1B[K\x1B[0m\n", "x\n"},
      {"reports and modes never pass", "\x1B[6n\x1B[?25lx", "x\n", "x\n"},
      {"an ESC that starts no sequence is dropped",
       "a\x1B]0;title\x07"
       "b",
       "a]0;title•b\n", "a]0;title•b\n"},
      {"a sequence cut off by the end loses its ESC", "a\x1B[1;3", "a[1;3\n", "a[1;3\n"},
      {"an overlong sequence is no sequence", "\x1B[" + std::string(40, '1') + "m",
       "[" + std::string(40, '1') + "m\n", "[" + std::string(40, '1') + "m\n"},
      {"nothing at all", "", "", ""},
      {"a NUL is a blank", std::string("a\0b", 3), "a b\n", "a b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderDisplayList(c.cp437, AnsiSequences::kPassed), c.passed);
    EXPECT_EQ(RenderDisplayList(c.cp437, AnsiSequences::kDropped), c.dropped);
  }
}

}  // namespace
}  // namespace screen
