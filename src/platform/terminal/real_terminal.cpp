#include "platform/terminal/real_terminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/host_failure.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

// DOS colour numbers in the order of the SGR colours 30 to 37.
constexpr char kSgrDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

bool MayBlock(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return false;
  }
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(fd) == 1;
}

Break BreakFor(int signal) {
  if (signal == 0) {
    return {};
  }
  if (signal == SIGINT) {
    return {BreakKind::kKeyboard, signal, StopSignalName(signal)};
  }
  return {BreakKind::kSignal, signal, StopSignalName(signal)};
}

// Writes all of `bytes` to `fd`. With `may_block`, a write that waits is
// woken up now and then, and gives up once a stop signal has arrived.
Status WriteAll(int fd, std::string_view bytes, bool may_block) {
  std::optional<WakeUpsWhileBlocked> wake_ups;
  if (may_block) {
    wake_ups.emplace();
  }
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      if (StopSignalArrived()) {
        return HostFailure(EINTR);
      }
      continue;
    }
    // A full disk and the file-size limit are the disk-full error, as for
    // the files.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      return Status(kDiskWriteError, HostCause(errno));
    }
    if (n < 0) {
      return HostFailure(errno);
    }
    if (n == 0) {
      return Status(kDiskWriteError, Cause::kShortWrite);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

ColourMode ChooseColourMode(OutputDevice device, const char* no_color, const char* term) {
  if (device != OutputDevice::kTerminal) {
    return ColourMode::kPlain;
  }
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    return ColourMode::kPlain;
  }
  return no_color != nullptr && *no_color != '\0' ? ColourMode::kNoColour : ColourMode::kColour;
}

ColourMode ColourModeOfStandardOutput() {
  return ChooseColourMode(isatty(STDOUT_FILENO) ? OutputDevice::kTerminal : OutputDevice::kOther,
                          std::getenv("NO_COLOR"), std::getenv("TERM"));
}

RealTerminal::RealTerminal() : RealTerminal(ColourModeOfStandardOutput()) {}

RealTerminal::RealTerminal(ClosedStandardStreams closed)
    : RealTerminal(ColourModeOfStandardOutput(), closed) {}

RealTerminal::RealTerminal(ColourMode mode, ClosedStandardStreams closed)
    : mode_(mode),
      closed_(closed),
      output_may_block_(!closed.output && MayBlock(STDOUT_FILENO)),
      error_may_block_(!closed.error && MayBlock(STDERR_FILENO)) {
  CatchStopSignals();
}

RealTerminal::~RealTerminal() {
  if (shown_) {
    (void)Emit("\x1b[0m");
  }
}

std::string RealTerminal::ColourSequence(TextColour colour) {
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
  return Emit(PendingColour() + "\x1b[2J\x1b[H");
}

Status RealTerminal::WriteStandardOutput(std::string_view bytes) { return Emit(bytes); }

void RealTerminal::WriteNote(std::string_view cp437_line) {
  // /dev/null stands in for a standard error that was closed: the note goes
  // nowhere, as it did on the closed descriptor.
  if (closed_.error) {
    return;
  }
  (void)WriteAll(STDERR_FILENO, Cp437ToUtf8(cp437_line) + "\n", error_may_block_);
}

Break RealTerminal::TakeBreak() { return BreakFor(TakeStopSignal()); }

Break RealTerminal::PendingBreak() const { return BreakFor(PendingStopSignal()); }

Status RealTerminal::Emit(std::string_view bytes) {
  // The standard output's descriptor holds /dev/null now, which must not
  // swallow the console as if it were shown.
  if (closed_.output) {
    return Status(kFileNotOpen, Cause::kClosedAtStart);
  }
  // Nothing is held back: what the console shows is on the standard output
  // before any display list or error report written there after it.
  return WriteAll(STDOUT_FILENO, bytes, output_may_block_);
}

}  // namespace platform
