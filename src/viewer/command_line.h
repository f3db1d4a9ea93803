#pragma once

#include <span>
#include <string>
#include <string_view>

namespace viewer {

// What the viewer was asked to do.
enum class Action { kShowList, kShowHelp, kUsageError };

struct Request {
  Action action = Action::kUsageError;
  std::string file;     // kShowList: the list file to show
  std::string problem;  // kUsageError: what is wrong with the arguments
};

// Reads the arguments that follow the program name: one file name, or
// -h/--help. "--" ends the options, so that a file name may begin with "-".
Request ParseCommandLine(std::span<const std::string_view> arguments);

// The one-line synopsis that a usage error shows.
inline constexpr std::string_view kUsageLine = "Usage: bbslist FILE";

// The text of --help.
std::string_view HelpText();

}  // namespace viewer
