#pragma once

#include <optional>
#include <string>

#include "platform/standard_streams.h"
#include "platform/terminal/terminal.h"

namespace platform {

// Whether the console shows colours.
enum class ColourMode {
  kPlain,    // no escape sequences at all; clearing writes nothing
  kColour,   // SGR colours and screen clearing
  kNoColour  // clearing clears, but no colours (NO_COLOR)
};

// What the standard output is, as far as the mode cares.
enum class OutputDevice {
  kTerminal,
  kOther,  // a pipe, a file, /dev/null
};

// The mode for an output device and the values of NO_COLOR and TERM
// (nullptr when unset): colours only on a terminal; there no colours while
// NO_COLOR is set and not empty, and nothing but plain text, not even a
// clear, when TERM is "dumb", a terminal that knows no escape sequences.
ColourMode ChooseColourMode(OutputDevice device, const char* no_color, const char* term);
// The mode for the standard output and the environment as they are now.
ColourMode ColourModeOfStandardOutput();

// The console on the standard output: code page 437 shown as UTF-8, lines
// ended with "\n", colours as SGR sequences when the output is a terminal.
// A SIGINT, SIGTERM, SIGHUP or SIGQUIT only notes the break; it never cuts a
// write in half that the output takes.
//
// A write that the output keeps waiting (a pipe that nobody reads, a
// terminal held with Ctrl-S) fails with the host's EINTR when a break or
// stop signal arrives; once one has arrived, every later write, the last words
// of the run included, gives up rather than wait on. Failures carry the
// host's errno value as their cause.
class RealTerminal : public Terminal {
 public:
  // Decides the mode from the standard output and the environment, and
  // catches the stop signals.
  RealTerminal();
  explicit RealTerminal(ClosedStandardStreams closed);
  // With the standard streams in `closed` closed when the program started:
  // the console's writes fail with 103, as on a closed descriptor, and the
  // notes go nowhere.
  explicit RealTerminal(ColourMode mode, ClosedStandardStreams closed = {});
  // Resets the terminal's colours when they were changed.
  ~RealTerminal() override;

  void SetColour(TextColour colour) override;
  Status Write(std::string_view cp437_text) override;
  Status EndLine() override;
  Status ClearScreen() override;
  Status WriteStandardOutput(std::string_view bytes) override;
  // A note that cannot be written is dropped without a word: there is
  // nowhere left to say so.
  void WriteNote(std::string_view cp437_line) override;
  Break TakeBreak() override;
  Break PendingBreak() const override;
  // In ColourMode::kColour.
  bool ShowsColours() const override { return mode_ == ColourMode::kColour; }

  // The SGR sequence that selects `colour`.
  static std::string ColourSequence(TextColour colour);

 private:
  Status Emit(std::string_view bytes);
  std::string PendingColour();

  ColourMode mode_;
  ClosedStandardStreams closed_;
  // Whether a write to the stream can wait for long (a pipe, a FIFO, a
  // socket, a terminal), so that it needs the wake-ups for the stop signals.
  bool output_may_block_;
  bool error_may_block_;
  std::optional<TextColour> wanted_;
  std::optional<TextColour> shown_;
};

}  // namespace platform
