#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/disk.h"

namespace platform {

// A DOS text file written byte for byte, without any translation. An empty
// path writes to the standard output.
//
// A file created is written behind a buffer, as DOS text files are: its
// bytes reach the disk when the buffer is full, at Sync, at Close, and at
// the latest when the writer goes; a failure of the disk shows at that
// write, sync or close. The standard output gets each Write at once, so
// that whoever reads it sees every line as it comes. Every disk, the one in
// memory of the tests too, is written through this one buffer.
class TextWriter {
 public:
  // The size of the buffer: a write that would not fit sends it to the disk
  // first, and a write as large goes to the disk whole.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit TextWriter(Disk& disk);
  ~TextWriter();  // writes out what is buffered and closes the file, ignoring errors
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file for writing; an existing file is emptied.
  Status Create(const std::string& path);
  // Creates a temporary that is not there yet, for writing, to be renamed
  // into another file's place (OpenMode::kCreateTemporary); a name that is
  // taken (also in another letter case, or by a link) is error 80 and stays
  // as it is.
  Status CreateTemporary(const std::string& path);
  // Gives the file made by CreateTemporary what the open file `from`
  // carries besides its bytes (Disk::CopyAttributes); before anything is
  // written to it.
  Status CopyAttributesFrom(FileHandle from);
  // Takes the file's advisory lock, held until it is closed, without
  // waiting: false when someone else holds it (Disk::Lock).
  Result<bool> TryLock();
  // A short write (disk full) is error 101.
  Status Write(std::string_view bytes);
  // Puts what was written on stable storage, the buffer first; a failure is
  // error 101.
  Status Sync();
  // The buffer written out and the file closed; the file is closed also
  // when the buffer's write fails, whose error is then the one returned.
  Status Close();

  bool is_open() const { return handle_.has_value(); }

 private:
  // Whether what is written waits in the buffer.
  enum class Buffering {
    kBuffered,  // a file created
    kNone,      // the standard output
  };

  Status OpenWith(const std::string& path, OpenMode mode);
  // Writes `bytes` to the disk at once; a short count is error 101.
  Status WriteThrough(std::string_view bytes);
  // Writes what the buffer holds to the disk. The buffer is empty
  // afterwards, whatever came of it, as a write of the program's own would
  // be taken as done.
  Status Flush();

  Disk& disk_;
  std::optional<FileHandle> handle_;
  Buffering buffering_ = Buffering::kNone;
  std::string pending_;  // written, not yet given to the disk
};

}  // namespace platform
