#include "run/console.h"

#include <string>

#include "run/stop.h"

namespace run {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void Console::CheckBreak() {
  platform::Break taken = terminal_.TakeBreak();
  if (taken) StopFor(taken);
}

void Console::StopForBreak() {
  platform::Break taken = terminal_.TakeBreak();
  StopFor(taken ? taken : platform::Break{platform::BreakKind::kKeyboard, 0, "SIGINT"});
}

void Console::StopFor(const platform::Break& taken) {
  if (taken.kind == platform::BreakKind::kSignal) {
    terminal_.WriteNote("darudazo: stopped by " + std::string(taken.signal_name));
    throw Stop(kSignalExitCodeBase + taken.signal);
  }
  (void)terminal_.Write("^C");
  (void)terminal_.EndLine();
  throw Stop(kBreakExitCode);
}

void Console::SetColour(platform::TextColour colour) { terminal_.SetColour(colour); }

void Console::Write(std::string_view text) {
  CheckBreak();
  // A CR LF inside a text ends its line like any other line end.
  while (true) {
    std::size_t end = text.find(kLineEnd);
    platform::Status status = terminal_.Write(text.substr(0, end));
    if (!status.ok()) FileErrorStop(terminal_, status.error());
    if (end == std::string_view::npos) return;
    status = terminal_.EndLine();
    if (!status.ok()) FileErrorStop(terminal_, status.error());
    text.remove_prefix(end + kLineEnd.size());
  }
}

void Console::WriteLine(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) Write(piece);
  EmptyLine();
}

void Console::EmptyLine() {
  CheckBreak();
  platform::Status status = terminal_.EndLine();
  if (!status.ok()) FileErrorStop(terminal_, status.error());
}

void Console::ClearScreen() {
  CheckBreak();
  platform::Status status = terminal_.ClearScreen();
  if (!status.ok()) FileErrorStop(terminal_, status.error());
}

}  // namespace run
