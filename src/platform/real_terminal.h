#pragma once

#include <optional>
#include <string>

#include "platform/terminal.h"

namespace platform {

// Whether the console shows colours.
enum class ColourMode {
  kPlain,    // no escape sequences at all; clearing writes nothing
  kColour,   // SGR colours and screen clearing
  kNoColour  // clearing clears, but no colours (NO_COLOR)
};

// The mode for the standard output as it is now: colours only on a
// terminal, and there only while NO_COLOR is unset or empty.
ColourMode ColourModeOfStandardOutput();

// The console on the standard output: code page 437 shown as UTF-8, lines
// ended with "\n", colours as SGR sequences when the output is a terminal.
// A SIGINT, SIGTERM, SIGHUP or SIGQUIT only notes the break; it never cuts a
// write in half.
class RealTerminal : public Terminal {
 public:
  // Decides the mode from the standard output and NO_COLOR, and catches
  // the stop signals.
  RealTerminal();
  explicit RealTerminal(ColourMode mode);
  // Resets the terminal's colours when they were changed.
  ~RealTerminal() override;

  void SetColour(TextColour colour) override;
  Status Write(std::string_view cp437_text) override;
  Status EndLine() override;
  Status ClearScreen() override;
  Status WriteStandardOutput(std::string_view bytes) override;
  void WriteNote(std::string_view cp437_line) override;
  Break TakeBreak() override;

  // The SGR sequence that selects `colour`.
  static std::string ColourSequence(TextColour colour);

 private:
  Status Emit(std::string_view bytes);
  std::string PendingColour();

  ColourMode mode_;
  std::optional<TextColour> wanted_;
  std::optional<TextColour> shown_;
};

}  // namespace platform
