/*
 * Writes a file kind in words through PrintTo, the hook googletest looks up by argument type when
 * it shows a value in a failed comparison.
 */
#pragma once

#include <ostream>

#include "platform/disk/disk.h"

namespace platform {

// Kinds of files as test failures show them: "link to FIFO".
inline void PrintTo(const FileKind& kind, std::ostream* out) {
  // The prefix is written whatever the type below is, so a link whose type is kMissing prints as
  // "link to nothing".
  if (kind.symbolic_link) {
    *out << "link to ";
  }
  switch (kind.type) {
    case FileType::kMissing:
      *out << "nothing";
      return;
    case FileType::kRegular:
      *out << "regular file";
      return;
    case FileType::kDirectory:
      *out << "directory";
      return;
    case FileType::kFifo:
      *out << "FIFO";
      return;
    case FileType::kCharacterDevice:
      *out << "character device";
      return;
    case FileType::kOther:
      *out << "other";
      return;
  }
}

}  // namespace platform
