#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace platform {

// A text colour attribute: foreground in bits 0 to 3, background in bits 4
// to 6, blinking in bit 7.
using TextColour = std::uint8_t;

// The screen the program reports on, standing in for the DOS text console.
// Texts are code page 437; how they are shown is the implementation's
// business.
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
  // True once a break (Ctrl-C) has arrived; taking it clears it.
  virtual bool TakeBreak() = 0;
};

}  // namespace platform
