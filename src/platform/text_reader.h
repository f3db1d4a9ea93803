#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

// The longest line a reader returns; the rest of a longer line is skipped.
inline constexpr std::size_t kMaxLineLength = 255;

// A DOS text file read line by line through a buffer. A line ends at CR,
// which takes one LF right after it along; an LF alone is an ordinary
// character. A Ctrl-Z (26) or the physical end ends the text. An empty path
// reads the standard input.
class TextReader {
 public:
  TextReader(Disk& disk, std::size_t buffer_size);
  ~TextReader();  // closes the file, ignoring errors
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  Status Open(const std::string& path);
  // True at the end of the text (Ctrl-Z or the physical end).
  Result<bool> AtEnd();
  // The next line without its line end; an empty line at the end of the text.
  Result<std::string> ReadLine();
  Status Close();

  bool is_open() const { return handle_.has_value(); }

 private:
  // Makes at least one unread byte available unless the file has ended.
  Status Fill();
  Result<int> PeekByte();  // -1 at the physical end

  Disk& disk_;
  std::optional<FileHandle> handle_;
  std::vector<std::byte> buffer_;
  std::size_t begin_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;    // one past the last byte read into buffer_
  bool physical_end_ = false;
};

}  // namespace platform
