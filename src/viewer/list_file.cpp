/*
 * Works on bytes already read: one function cuts them into records of fixed size, the other tells
 * display text from a list.
 */
#include "viewer/list_file.h"

#include <algorithm>

namespace viewer {

ListContent SplitRecords(std::string_view bytes) {
  ListContent content;
  const std::size_t whole = bytes.size() / shared::kRecordSize;
  // 700 bytes, for example, give 2 records of 345 and leave 10 stray.
  content.records.resize(whole);
  for (std::size_t n = 0; n < whole; ++n) {
    std::copy_n(bytes.data() + n * shared::kRecordSize, shared::kRecordSize,
                reinterpret_cast<char*>(content.records[n].data()));
  }
  content.stray_bytes = bytes.size() % shared::kRecordSize;
  return content;
}

bool LooksLikeDisplayList(std::string_view bytes) {
  if (bytes.find("\r\n") == std::string_view::npos || bytes.find('\0') != std::string_view::npos) {
    return false;
  }
  for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
    // The size is tested first, because a CR in last place has no byte after it to look at.
    if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') {
      return false;
    }
  }
  return true;
}

}  // namespace viewer
