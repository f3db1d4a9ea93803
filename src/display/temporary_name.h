#pragma once

#include <string>
#include <string_view>

namespace display {

// The name a display list is written under until it is complete, in the
// same directory, so that last week's list stays whole until this week's
// takes its place in one rename. An 8.3 name, as every file of the board:
// the list's extension gives way to "$" and its first two characters
// ("varn.ans" is written as "varn.$an", "varn.asc" as "varn.$as"); a name
// without an extension gets ".$$$". The same list always gets the same
// name, so that a run finds a temporary a run before it left behind.
std::string TemporaryNameOf(std::string_view list_name);

}  // namespace display
