#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names that a replacement of the file `path` may be written under
// until it is complete, in the same directory, in the order they are
// tried. 8.3 names, as every file of the board: the extension gives way to
// "$" and its first two characters ("varn.ans" is written as "varn.$an",
// "varn.asc" as "varn.$as"); a name without an extension gets ".$$$". Ten
// more follow for a first name that is taken, the extension's last
// character a digit ("varn.$a0" to "varn.$a9"). A file always gets the
// same names, so that a run finds a temporary a run before it left behind.
std::vector<std::string> TemporaryNamesOf(std::string_view path);

}  // namespace platform
