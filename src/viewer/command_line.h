#pragma once

#include <span>
#include <string>
#include <string_view>

namespace viewer {

// What the viewer was asked to do.
enum class Action { kShowList, kShowDisplayList, kShowHelp, kShowVersion, kUsageError };

struct Request {
  Action action = Action::kUsageError;
  std::string file;     // kShowList, kShowDisplayList: the file to show
  std::string problem;  // kUsageError: what is wrong with the arguments
};

// Reads the arguments that follow the program name: one file name, shown as
// a list file or, after --show, as a display list; or -h/--help, or
// --version. "--" ends the options, so that a file name may begin with "-".
Request ParseCommandLine(std::span<const std::string_view> arguments);

// The one-line synopsis that a usage error shows.
inline constexpr std::string_view kUsageLine = "Usage: bbslist [--show] FILE";

// The text of --help.
std::string_view HelpText();

// The text of --version.
std::string VersionText();

}  // namespace viewer
