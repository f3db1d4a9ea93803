#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

// The line under the table: how many whole records the file holds, and the
// bytes left over after them, if any.
std::string SummaryLine(std::size_t records, std::size_t stray_bytes);

// The warning for a file whose length is not a whole number of records.
std::string FragmentWarning(std::string_view file, std::size_t stray_bytes);

// The line after that warning for a file that reads as a display list: the
// command that shows it.
std::string DisplayListHint(std::string_view file);

}  // namespace viewer
