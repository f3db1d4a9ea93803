/*
 * Cuts a file's bytes into fixed-size records by whole division and copies each one out, so the
 * result outlives the bytes; the remainder is only counted.
 */
#include "viewer/list_file.h"

#include <algorithm>

namespace viewer {

ListContent SplitRecords(std::string_view bytes) {
  ListContent content;
  const std::size_t whole = bytes.size() / shared::kRecordSize;
  content.records.resize(whole);
  for (std::size_t n = 0; n < whole; ++n) {
    std::copy_n(bytes.data() + n * shared::kRecordSize, shared::kRecordSize,
                reinterpret_cast<char*>(content.records[n].data()));
  }
  content.stray_bytes = bytes.size() % shared::kRecordSize;
  return content;
}

}  // namespace viewer
