#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "shared/list_record.h"

namespace viewer {

// What a BBS list file holds: its whole records in file order, and the
// number of bytes after the last whole record (0 for a sound file).
struct ListContent {
  std::vector<shared::BbsListRecord> records;
  std::size_t stray_bytes = 0;
};

// Why a file could not be read, in the system's words.
struct ReadFailure {
  std::string reason;
};

// Reads the list file at `path`. The file is opened for reading only, so it
// is never changed and a write-protected file reads like any other.
std::variant<ListContent, ReadFailure> ReadListFile(const std::filesystem::path& path);

}  // namespace viewer
