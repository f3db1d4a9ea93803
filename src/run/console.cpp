#include "run/console.h"

#include <string>

namespace run {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void Console::CheckBreak() {
  platform::Break taken = terminal_.TakeBreak();
  if (taken) {
    StopFor(taken);
  }
}

void Console::StopFor(const platform::Break& taken) {
  if (taken.kind == platform::BreakKind::kSignal) {
    terminal_.WriteNote("darudazo: stopped by " + std::string(taken.signal_name));
    throw Stop(kSignalExitCodeBase + taken.signal);
  }
  (void)terminal_.Write("^C");
  (void)terminal_.EndLine();
  // The "^C" may go where nobody looks (a log, a closed terminal): the
  // standard error says it too, as for a stop signal.
  terminal_.WriteNote("darudazo: stopped by a break (SIGINT, Ctrl-C)");
  throw Stop(kBreakExitCode);
}

void Console::Check(platform::Status status, SourcePlace where) {
  if (!status.ok()) {
    // A write that the output kept waiting until a break or a stop signal
    // came ends the run as for the break.
    CheckBreak();
    terminal_.WriteNote("darudazo: standard output: cannot write the console: " +
                        platform::CauseText(status));
    FileErrorStop(terminal_, status.error(), where);
  }
}

void Console::SetColour(platform::TextColour colour) { terminal_.SetColour(colour); }

void Console::Note(std::string_view line) {
  CheckBreak();
  terminal_.WriteNote(line);
}

void Console::Write(std::string_view text, SourcePlace where) {
  CheckBreak();
  // A CR LF inside a text ends its line like any other line end.
  while (true) {
    // "A\r\nB" writes A, ends the line, then writes B; without a CR LF, npos makes substr take the
    // whole rest.
    std::size_t end = text.find(kLineEnd);
    Check(terminal_.Write(text.substr(0, end)), where);
    if (end == std::string_view::npos) {
      return;
    }
    Check(terminal_.EndLine(), where);
    text.remove_prefix(end + kLineEnd.size());
  }
}

void Console::WriteLine(std::initializer_list<std::string_view> pieces, SourcePlace where) {
  for (std::string_view piece : pieces) {
    // Each piece looks for a break anew, so a run can stop with the line half written.
    Write(piece, where);
  }
  EmptyLine(where);
}

void Console::EmptyLine(SourcePlace where) {
  CheckBreak();
  Check(terminal_.EndLine(), where);
}

void Console::ClearScreen(SourcePlace where) {
  CheckBreak();
  Check(terminal_.ClearScreen(), where);
}

}  // namespace run
