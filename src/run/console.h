#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/terminal.h"

namespace run {

inline constexpr platform::TextColour kLightCyan = 11;
inline constexpr platform::TextColour kCyan = 3;

// The console of the run: whole lines of code page 437 text in the current
// colour. Every write first acts on a pending break ("^C", exit code 255);
// a failing write ends the run through FileErrorStop.
class Console {
 public:
  explicit Console(platform::Terminal& terminal) : terminal_(terminal) {}

  void SetColour(platform::TextColour colour);
  // A piece of a line. A CR LF inside it ends the line.
  void Write(std::string_view text);
  // The pieces, one after the other, and a line end.
  void WriteLine(std::initializer_list<std::string_view> pieces);
  void WriteLine(std::string_view text) { WriteLine({text}); }
  void EmptyLine();
  void ClearScreen();

  platform::Terminal& terminal() { return terminal_; }

 private:
  void CheckBreak();

  platform::Terminal& terminal_;
};

}  // namespace run
