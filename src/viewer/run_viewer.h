#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace viewer {

// Exit codes of the viewer.
inline constexpr int kExitShown = 0;
inline constexpr int kExitFailed = 1;  // unreadable, or ends in part of a record
inline constexpr int kExitUsage = 2;

// The whole viewer: reads the arguments that follow the program name, writes
// the table to `out` and every message to `err`, and returns the exit code.
int RunViewer(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace viewer
