#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/disk/disk.h"
#include "platform/result.h"
#include "platform/terminal/terminal.h"

namespace run {

class Console;

// How a run ends early. Errors of the host travel up as platform::Status and
// platform::Result values; the step that meets one ends the run here, and so
// do the stops the program makes itself.

// Ends the run: thrown by every stop and caught only at the program's entry,
// which turns it into the exit code. Unwinding closes the files on the way.
class Stop {
 public:
  explicit Stop(int exit_code) : exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// The exit code of a run that stopped itself with its message (a missing
// file, a bad nodelist name, no current nodelist), so that cron and systemd
// report it as the failure it is.
inline constexpr int kStoppedExitCode = 1;
// The exit code of a run ended by a break from the keyboard.
inline constexpr int kBreakExitCode = 255;
// A run ended by a stop signal exits with this plus the signal's number, as
// the shell reports a process that the signal ended.
inline constexpr int kSignalExitCodeBase = 128;
// Turbo Pascal's number for a heap overflow: the run-time error of a run
// that runs out of memory.
inline constexpr platform::ErrorNumber kHeapOverflow = 203;

// A place in the program's source, taken where a call is written: the
// default argument SourcePlace::current() stands for the caller's file and
// line. It does the work of std::source_location, which clang 14 cannot
// provide with the GNU standard library.
class SourcePlace {
 public:
  static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
    return SourcePlace(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourcePlace(const char* file, unsigned line) : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

// A stop the program makes itself: writes `line` on the console and `note`,
// which says what to do, on the standard error, and ends the run with exit
// code 1. A failing console write reports `where`.
[[noreturn]] void StopWithMessage(Console& console, std::string_view line, std::string_view note,
                                  SourcePlace where = SourcePlace::current());
// "Not found or unable to open: ", `name`, ", aborting", and `note`; exit
// code 1.
[[noreturn]] void AbortNotFound(Console& console, std::string_view name, std::string_view note,
                                SourcePlace where = SourcePlace::current());
// "Not found or unable to open: darudazo.cfg aborting", and `note`; exit
// code 1.
[[noreturn]] void AbortNoConfigFile(Console& console, std::string_view note,
                                    SourcePlace where = SourcePlace::current());
// Writes the run-time error report for `number` to the standard output and
// ends the run with exit code `number`. `where` is the place reported.
[[noreturn]] void FileErrorStop(platform::Terminal& terminal, platform::ErrorNumber number,
                                SourcePlace where = SourcePlace::current());

// Which standard stream a file with an empty name stands for.
enum class EmptyNameIs {
  kStandardInput,
  kStandardOutput,
};

// A file operation as the line on the standard error names it when it
// fails: the file, found on `on_disk`, and what was being done with it.
struct FileAction {
  const platform::Disk& on_disk;
  std::string_view path;   // the DOS path as configured
  std::string_view doing;  // such as "cannot open for reading and writing"
  EmptyNameIs empty_name = EmptyNameIs::kStandardInput;
};

// `text` as a line on the standard error shows it: a control character
// becomes "?", so that no text from a file sends one to the terminal.
std::string Printable(std::string_view text);
// The file as the host names it, or the standard stream an empty name
// stands for, as a line on the standard error shows it.
std::string ShownFile(const platform::Disk& disk, std::string_view path,
                      EmptyNameIs empty_name = EmptyNameIs::kStandardInput);
// "darudazo: FILE: DOING: CAUSE", the line that says which file failed,
// what was being done and why.
std::string FileProblemLine(const FileAction& action, const platform::Status& status);

// StopOnError for a status that is not ok: never returns.
[[noreturn]] void StopOnFailure(Console& console, platform::Status status, const FileAction& action,
                                SourcePlace where);
// Ends the run unless `status` is ok: through FileErrorStop, after the line
// on the standard error that names the file, what was done and why; while a
// break or stop signal is pending, as for it (the call failed for it).
inline void StopOnError(Console& console, platform::Status status, const FileAction& action,
                        SourcePlace where = SourcePlace::current()) {
  // Inline, since it follows every file operation of a run: an ok status
  // costs a test.
  if (!status.ok()) [[unlikely]] {
    StopOnFailure(console, status, action, where);
  }
}
// The value, or the end of the run as StopOnError ends it.
template <typename T>
T ValueOrStop(Console& console, platform::Result<T> result, const FileAction& action,
              SourcePlace where = SourcePlace::current()) {
  StopOnError(console, result.status(), action, where);
  return std::move(result).value();
}

// "SSSS:OOOO": a number for the source file and the line, in upper-case hex.
std::string ErrorPlace(SourcePlace where);
// "Runtime error NNN at SSSS:OOOO." and a line end.
std::string RuntimeErrorReport(platform::ErrorNumber number, SourcePlace where);

}  // namespace run
