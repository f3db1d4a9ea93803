/*
 * Shows code page 437 text on the standard output as UTF-8, with DOS colours turned into SGR
 * sequences. SetColour only records a wish; the sequence goes out with the next text or clear, and
 * shown_ remembers what the terminal was last told. Console output ends in Emit, which writes
 * unbuffered, while notes go to the standard error.
 */
#include "platform/real_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/real_disk.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

// DOS colour numbers in the order of the SGR colours 30 to 37.
constexpr char kSgrDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

ColourMode ColourModeOfStandardOutput() {
  if (!isatty(STDOUT_FILENO)) {
    return ColourMode::kPlain;
  }
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour != nullptr && *no_colour != '\0' ? ColourMode::kNoColour : ColourMode::kColour;
}

RealTerminal::RealTerminal() : RealTerminal(ColourModeOfStandardOutput()) {}

RealTerminal::RealTerminal(ColourMode mode) : mode_(mode) { CatchStopSignals(); }

RealTerminal::~RealTerminal() {
  // Stays empty unless a colour sequence was made, so the other modes never write a reset.
  if (shown_) {
    (void)Emit("\x1b[0m");
  }
}

std::string RealTerminal::ColourSequence(TextColour colour) {
  // The leading 0 drops bold and blink left from the previous colour. For 0x1E, bit 3 adds 1, the
  // low 6 gives 33 and the high 1 gives 44.
  std::string sequence = "\x1b[0;";
  if (colour & 0x08) {
    sequence += "1;";
  }
  if (colour & 0x80) {
    sequence += "5;";
  }
  sequence += '3';
  sequence += kSgrDigit[colour & 0x07];
  sequence += ";4";
  sequence += kSgrDigit[(colour >> 4) & 0x07];
  sequence += 'm';
  return sequence;
}

void RealTerminal::SetColour(TextColour colour) { wanted_ = colour; }

std::string RealTerminal::PendingColour() {
  if (mode_ != ColourMode::kColour || !wanted_ || wanted_ == shown_) {
    return {};
  }
  // Recorded before the write, so each call's result has to be emitted.
  shown_ = wanted_;
  return ColourSequence(*wanted_);
}

Status RealTerminal::Write(std::string_view cp437_text) {
  if (cp437_text.empty()) {
    return {};
  }
  return Emit(PendingColour() + Cp437ToUtf8(cp437_text));
}

Status RealTerminal::EndLine() { return Emit("\n"); }

Status RealTerminal::ClearScreen() {
  if (mode_ == ColourMode::kPlain) {
    return {};
  }
  // Colour goes first because many terminals fill the cleared screen with the current background.
  return Emit(PendingColour() + "\x1b[2J\x1b[H");
}

Status RealTerminal::WriteStandardOutput(std::string_view bytes) { return Emit(bytes); }

void RealTerminal::WriteNote(std::string_view cp437_line) {
  std::string bytes = Cp437ToUtf8(cp437_line) + "\n";
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Zero also ends the loop, which would otherwise never advance.
    if (n <= 0) {
      return;  // a note that cannot be shown changes nothing
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

Break RealTerminal::TakeBreak() {
  // Taking the signal clears it, so one break is reported once.
  int signal = TakeStopSignal();
  if (signal == 0) {
    return {};
  }
  if (signal == SIGINT) {
    return {BreakKind::kKeyboard, signal, StopSignalName(signal)};
  }
  return {BreakKind::kSignal, signal, StopSignalName(signal)};
}

Status RealTerminal::Emit(std::string_view bytes) {
  // Nothing is held back: what the console shows is on the standard output
  // before any display list or error report written there after it.
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    // Interrupted before anything was written: the same bytes are tried again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) {
      return Status(kDiskWriteError);
    }
    if (n < 0) {
      return Status(ErrorNumberFor(errno));
    }
    // A write may be partial; only the remainder is sent next.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace platform
