#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace platform {

// A text colour attribute: foreground in bits 0 to 3, background in bits 4
// to 6, blinking in bit 7.
using TextColour = std::uint8_t;

// What asks the run to stop from outside.
enum class BreakKind {
  kNone,
  kKeyboard,  // a break (Ctrl-C)
  kSignal,    // a signal to stop (SIGTERM, SIGHUP, SIGQUIT)
};

struct Break {
  BreakKind kind = BreakKind::kNone;
  int signal = 0;                // kSignal: the host's number of the signal
  std::string_view signal_name;  // kSignal: its name, such as "SIGTERM"

  explicit operator bool() const { return kind != BreakKind::kNone; }
};

// The screen the program reports on, standing in for the DOS text console.
// Texts are code page 437; how they are shown is the implementation's
// business. A failure of the console carries its cause, as the disk's do; a
// write that the output keeps waiting fails with the host's EINTR when a
// break or a stop signal arrives (which PendingBreak then tells).
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Applies to everything written afterwards.
  virtual void SetColour(TextColour colour) = 0;
  virtual Status Write(std::string_view cp437_text) = 0;
  virtual Status EndLine() = 0;
  virtual Status ClearScreen() = 0;
  // Writes bytes to the standard output as they are, after everything the
  // console has shown so far (the run-time error report).
  virtual Status WriteStandardOutput(std::string_view bytes) = 0;
  // Writes one line to the standard error, outside the console: notes that
  // the console's own texts do not include (waiting for a lock, a signal).
  virtual void WriteNote(std::string_view cp437_line) = 0;
  // The break or stop signal that has arrived, if any; taking it clears it.
  virtual Break TakeBreak() = 0;
  // The same without taking it: no system call, so it can be asked between
  // any two records.
  virtual Break PendingBreak() const = 0;
  // Whether the console shows colours: where ANSI colour sequences written
  // to the standard output take effect (a terminal, NO_COLOR unset).
  virtual bool ShowsColours() const = 0;
};

}  // namespace platform
