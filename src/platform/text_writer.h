#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace platform {

// A DOS text file written byte for byte, without any translation. An empty
// path writes to the standard output. Each Write goes to the disk at once.
class TextWriter {
 public:
  explicit TextWriter(Disk& disk);
  ~TextWriter();  // closes the file, ignoring errors
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file for writing; an existing file is emptied.
  Status Create(const std::string& path);
  // A short write (disk full) is error 101.
  Status Write(std::string_view bytes);
  // Puts what was written on stable storage; a failure is error 101.
  Status Sync();
  Status Close();

  bool is_open() const { return handle_.has_value(); }

 private:
  Disk& disk_;
  std::optional<FileHandle> handle_;
};

}  // namespace platform
