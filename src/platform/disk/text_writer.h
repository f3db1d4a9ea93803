#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/disk.h"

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
  // Creates a file that is not there yet, for writing; a name that is taken
  // (also in another letter case, or by a link) is error 80 and stays as it
  // is.
  Status CreateNew(const std::string& path);
  // Gives the file made by CreateNew what the open file `from` carries
  // besides its bytes (Disk::CopyAttributes); before anything is written to
  // it.
  Status CopyAttributesFrom(FileHandle from);
  // Takes the file's advisory lock, held until it is closed, without
  // waiting: false when someone else holds it (Disk::Lock).
  Result<bool> TryLock();
  // A short write (disk full) is error 101.
  Status Write(std::string_view bytes);
  // Puts what was written on stable storage; a failure is error 101.
  Status Sync();
  Status Close();

  bool is_open() const { return handle_.has_value(); }

 private:
  Status OpenWith(const std::string& path, OpenMode mode);

  Disk& disk_;
  std::optional<FileHandle> handle_;
};

}  // namespace platform
