#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/terminal/terminal.h"
#include "run/stop.h"

namespace run {

inline constexpr platform::TextColour kLightCyan = 11;
inline constexpr platform::TextColour kCyan = 3;

// The console of the run: whole lines of code page 437 text in the current
// colour. Every write first acts on a pending break ("^C" and a note on the
// standard error, exit code 255) or stop signal (a note on the standard
// error, exit code 128 plus the signal's number); a failing write ends the
// run through FileErrorStop, which reports the place of the call that wrote.
class Console {
 public:
  explicit Console(platform::Terminal& terminal) : terminal_(terminal) {}

  void SetColour(platform::TextColour colour);
  // A piece of a line. A CR LF inside it ends the line.
  void Write(std::string_view text, SourcePlace where = SourcePlace::current());
  // The pieces, one after the other, and a line end.
  void WriteLine(std::initializer_list<std::string_view> pieces, SourcePlace where = SourcePlace::current());
  void WriteLine(std::string_view text, SourcePlace where = SourcePlace::current()) {
    WriteLine({text}, where);
  }
  void EmptyLine(SourcePlace where = SourcePlace::current());
  void ClearScreen(SourcePlace where = SourcePlace::current());

  // One line on the standard error in the run's course (a hint, a waiting
  // line): like a console line, it first acts on a pending break or stop
  // signal, so that what a call that the break cut short failed to do is
  // never reported.
  void Note(std::string_view line);

  platform::Terminal& terminal() { return terminal_; }

  // Ends the run for a pending break or stop signal, if one has come. The
  // one place that asks, besides every console operation and Note: a call
  // that a break ended (a wait for a pipe, a FIFO, a lock, the console)
  // fails with the host's EINTR, and whatever the run does next is a
  // console operation, a note or a stop, which asks first.
  void StopIfBreakPending() { CheckBreak(); }
  // Ends the run when a stop signal (not a break) has arrived: between two
  // nodes of the scan, so that a stop signal takes effect however long the
  // run still has to go without a console line. A break waits for the next
  // console operation, as always.
  void StopOnStopSignal() {
    // Inline, since it comes before every node: no signal costs a test of
    // one flag.
    if (terminal_.PendingBreak().kind == platform::BreakKind::kSignal) [[unlikely]] {
      StopFor(terminal_.TakeBreak());
    }
  }

 private:
  void CheckBreak();
  [[noreturn]] void StopFor(const platform::Break& taken);
  // Ends the run through FileErrorStop unless `status` is ok.
  void Check(platform::Status status, SourcePlace where);

  platform::Terminal& terminal_;
};

}  // namespace run
