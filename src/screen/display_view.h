#pragma once

#include <string>
#include <string_view>

namespace screen {

// What becomes of the ANSI sequences of a display list.
enum class AnsiSequences {
  kPassed,   // to a terminal: colours and cursor moves take effect
  kDropped,  // to a pipe, or with NO_COLOR: plain text
};

// A display list as a caller of the BBS sees it, in UTF-8 for a modern
// terminal. The list is code page 437 text with ANSI sequences and CR LF
// line ends, as darudazo writes varn.ans and varn.asc:
// - code page 437 is shown as UTF-8, other control bytes as their PC glyphs,
//   a tab as a tab;
// - CR LF, and a CR or an LF alone, end a line;
// - a Ctrl-Z ends the text, and a character 1 at its end, the BBS's mark
//   for the end of the view, is not shown;
// - SGR colours, cursor moves and erasing are passed or dropped as asked;
//   every other escape sequence (reports, modes, titles) is always dropped,
//   so the file cannot make the terminal answer or change its settings;
// - after passed sequences the terminal's own colours are set back, and the
//   text ends with a line end.
std::string RenderDisplayList(std::string_view cp437_text, AnsiSequences ansi);

}  // namespace screen
