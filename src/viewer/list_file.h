#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "shared/list_record.h"

namespace viewer {

// What a BBS list file holds: its whole records in file order, and the
// number of bytes after the last whole record (0 for a sound file).
struct ListContent {
  std::vector<shared::BbsListRecord> records;
  std::size_t stray_bytes = 0;
};

// The records of a list file's bytes.
ListContent SplitRecords(std::string_view bytes);

// True when the bytes read as a display list rather than a BBS list: text
// whose lines end in CR LF, every CR followed by its LF, and no NUL byte,
// which the records of a list hold in their unused bytes.
bool LooksLikeDisplayList(std::string_view bytes);

}  // namespace viewer
