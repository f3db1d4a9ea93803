#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "platform/disk/disk.h"

namespace platform {

// The bytes of the open file from its position to its end, read block by
// block, at most `limit` of them: a caller that must tell a file longer than
// it expects from one of that length asks for one byte more. What lies
// beyond the limit stays unread. A failed read is its error; the file stays
// open either way, its owner's to close.
Result<std::string> ReadToEnd(OpenFiles& disk, FileHandle file,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace platform
