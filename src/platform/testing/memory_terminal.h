#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace platform {

// A console that keeps what is written, for tests.
class MemoryTerminal : public Terminal {
 public:
  // The console's text in code page 437, each line ended with "\n".
  const std::string& text() const { return text_; }
  // The same text with "{NN}" before every piece written in colour NN.
  const std::string& coloured_text() const { return coloured_text_; }
  std::vector<std::string> Lines() const;
  // The bytes written to the standard output outside the console.
  const std::string& standard_output() const { return standard_output_; }
  int clear_count() const { return clear_count_; }

  // The notes written to the standard error, each ended with "\n".
  const std::string& notes() const { return notes_; }

  // The break flag is set for the console operation number `operation`
  // (counted from 1); 0 never.
  void BreakAtOperation(int operation) {
    BreakAtOperation(operation, {BreakKind::kKeyboard, SIGINT, "SIGINT"});
  }
  // The same with a break of the given kind, such as a stop signal.
  void BreakAtOperation(int operation, Break with) {
    break_at_ = operation;
    break_ = with;
  }
  // A break (or the given stop signal) arrives now: the next console
  // operation takes it.
  void BreakNow(Break with = {BreakKind::kKeyboard, SIGINT, "SIGINT"}) {
    BreakAtOperation(operations_ + 1, with);
  }

  void SetColour(TextColour colour) override;
  Status Write(std::string_view cp437_text) override;
  Status EndLine() override;
  Status ClearScreen() override;
  Status WriteStandardOutput(std::string_view bytes) override;
  void WriteNote(std::string_view cp437_line) override;
  Break TakeBreak() override;
  // The break that the next console operation takes, if any.
  Break PendingBreak() const override;
  // False until ShowColours.
  bool ShowsColours() const override { return shows_colours_; }
  // The console shows colours from now on, as a terminal does.
  void ShowColours() { shows_colours_ = true; }

 private:
  std::string text_;
  std::string coloured_text_;
  std::string standard_output_;
  int colour_ = -1;
  int written_colour_ = -1;
  int clear_count_ = 0;
  int operations_ = 0;
  int break_at_ = 0;
  Break break_;
  std::string notes_;
  bool shows_colours_ = false;
};

}  // namespace platform
