#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/dry_run.h"
#include "platform/host.h"

namespace driver {

// What the program was asked to do by its arguments.
enum class Action {
  kRun,          // no arguments: the run as always
  kDryRun,       // --dry-run or -n: the run, changing no file (dry_run.h)
  kShowHelp,     // --help or -h, or /? as on DOS
  kShowVersion,  // --version
  kRefuse,       // anything else
};

struct Request {
  Action action = Action::kRun;
  // kDryRun: whether --show-lists asked for the display lists too.
  DryRunShows shows = DryRunShows::kReport;
  std::string problem;  // kRefuse: the line that says why
};

// Reads the arguments that follow the program's name. Every argument must
// be one of the options. Of --help and --version the first decides, and
// either is answered before a run; else --dry-run asks for a dry run, which
// --show-lists, given with it in either order, has show the display lists.
Request ParseArguments(std::span<const std::string_view> arguments);

// The text of --help and /?.
std::string_view HelpText();
// The text of --version.
std::string VersionText();

// The exit code of a refused argument.
inline constexpr int kUsageExitCode = 2;
// The exit code when the help or version text could not be written.
inline constexpr int kOutputFailedExitCode = 1;

// Writes an answer of the program (the help, the version, a dry run's
// report) to the standard output. One that cannot be written is said on the
// standard error, naming `what` with the system's reason, since the exit
// code alone does not tell what went wrong; then false.
bool WriteAnswer(platform::Terminal& terminal, std::string_view text, std::string_view what);

// The whole program: the help or the version on the standard output, a
// refused argument on the standard error, or the run, or the dry run, which
// reads the files and changes none. Only a run touches a file. Returns the
// exit code.
int RunCommandLine(std::span<const std::string_view> arguments, platform::Host& host);

}  // namespace driver
