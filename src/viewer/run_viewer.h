#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "platform/disk/disk.h"
#include "screen/display_view.h"

namespace viewer {

// Exit codes of the viewer.
inline constexpr int kExitShown = 0;
inline constexpr int kExitFailed = 1;  // unreadable, or ends in part of a record
inline constexpr int kExitUsage = 2;

// What the viewer works with: the files it shows, and its two output
// streams.
struct ViewerContext {
  platform::Disk& disk;
  std::ostream& out;  // the table, the display list, help and version
  std::ostream& err;  // every message
  // Whether `out` is a terminal that shows colours (and NO_COLOR is unset).
  screen::AnsiSequences out_ansi;
};

// The whole viewer: reads the arguments that follow the program name, shows
// what they ask for, and returns the exit code.
int RunViewer(std::span<const std::string_view> arguments, const ViewerContext& context);

}  // namespace viewer
