#pragma once

namespace driver {

// Ends the run: thrown by every stop and caught only at the program's entry,
// which turns it into the exit code. Unwinding closes the files on the way.
class Stop {
 public:
  explicit Stop(int exit_code) : exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// The exit code of a run ended by a break from the keyboard.
inline constexpr int kBreakExitCode = 255;

}  // namespace driver
