#pragma once

#include <map>
#include <string>

#include "platform/disk/disk.h"

namespace platform {

// Every file below `directory` (the current directory when empty) as `disk`
// shows it, by its DOS path, with its bytes: what tests compare to say that
// two disks hold the same files. A directory that cannot be listed stands
// as "<unlisted>", a file that cannot be opened or read as "<unopened>" or
// "<unread>", so that a failure shows as a difference.
std::map<std::string, std::string> DiskTree(Disk& disk, const std::string& directory = "");

}  // namespace platform
