#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/byte_source.h"
#include "platform/disk/disk.h"
#include "platform/disk/line_end_search.h"
#include "platform/disk/read_buffer.h"

namespace platform {

// The longest line a reader returns; the rest of a longer line is skipped.
inline constexpr std::size_t kMaxLineLength = 255;

// A text file read line by line through a buffer. A line ends at a CR,
// which takes one LF right after it along, or at an LF alone: DOS text (CR
// LF), old Macintosh text (CR) and Unix text (LF) alike; a DOS file holds no
// LF alone, so it reads as DOS reads it. A Ctrl-Z (26) or the physical end
// ends the text. An empty path reads the standard input. The same rules
// read the bytes of any other source, such as a member of an archive.
class TextReader {
 public:
  // `skip` is the search that SkipLinesNotBeginningWith passes over lines
  // with: the fastest this processor runs, unless a test asks for another.
  TextReader(Disk& disk, std::size_t buffer_size, LineSkip skip = ChosenLineSkip());
  ~TextReader();  // closes the file, ignoring errors
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  Status Open(const std::string& path);
  // Reads the text from `source`, which stays the caller's: it must outlive
  // the reading, and closing the reader leaves it as it is.
  void Open(ByteSource& source);
  // True at the end of the text (Ctrl-Z or the physical end).
  Result<bool> AtEnd() {
    // Most calls find unread bytes in the buffer; the others read.
    if (begin_ < end_ && source_) {
      return false;
    }
    return AtEndOfBuffer();
  }
  // The next line without its line end; an empty line at the end of the text.
  // The view points into the reader and holds until its next call: a line
  // that lies whole in the buffer is not copied.
  Result<std::string_view> ReadLineView() {
    // Here, where a scan of a large file can inline it, the common case: a
    // line that lies whole in the buffer, with the byte after its line end.
    if (begin_ < end_ && source_) {
      const char* from = buffer_.data() + begin_;
      const char* found = FindCrOrLf(from, buffer_.data() + end_);
      const std::size_t stop = static_cast<std::size_t>(found - buffer_.data());
      if (stop + 1 < end_) {
        std::string_view line(from, std::min(stop - begin_, kMaxLineLength));
        begin_ = stop + 1;
        if (*found == kLineEnd && buffer_[begin_] == kTakenAlong) {
          ++begin_;
        }
        return line;
      }
    }
    return ReadLineViewFromBlocks();
  }
  // The same, as a string of its own.
  Result<std::string> ReadLine();
  // Passes over the lines from the next one on up to the first that begins
  // with one of `firsts`, which is then the next line read, or up to the end
  // of the text; the number of lines passed over, each as ReadLineView would
  // have returned it. Much faster than reading them: the lines in between
  // are not split one by one.
  Result<std::size_t> SkipLinesNotBeginningWith(const LineFirstBytes& firsts);
  Status Close();

  bool is_open() const { return source_ != nullptr; }
  // Whether the file the reader opened is a terminal, as the standard input
  // is when nothing is piped to it: someone is to type the text. False for
  // a source and when closed.
  Result<bool> ReadsTerminal();
  // Whether the file the reader opened is a plain file, which holds all of
  // its bytes already: a pipe, a device or the standard input may be fed
  // a line at a time. False for a source and when closed.
  Result<bool> ReadsPlainFile();

 private:
  // The line-end rule, in one place: a line ends at a CR or an LF, and a CR
  // takes one LF right after it along (TakeLineEndRest).
  static constexpr char kLineEnd = '\r';
  static constexpr char kTakenAlong = '\n';

  // Starts reading `source` from its first byte on.
  void Start(ByteSource& source);
  // AtEnd when the buffer holds no unread byte, or the file is not open.
  Result<bool> AtEndOfBuffer();
  // ReadLineView for every line: also one that runs across the buffer's
  // end, which is put together in piece_.
  Result<std::string_view> ReadLineViewFromBlocks();
  // Makes at least one unread byte available unless the text has ended.
  Status Fill();
  // After the CR at begin_ - 1: takes the LF that may follow it along.
  Status TakeLineEndRest();
  // Keeps the start of a line that runs on past the buffer's end.
  void KeepPiece(std::size_t from, std::size_t to);
  // What the file the reader opened is, asked of the disk once per file:
  // ReadsTerminal and ReadsPlainFile ask one question between them.
  const Result<FileKind>& KindOfFile();

  // The first line end in [from, end_) of the buffer, or end_ when there is
  // none.
  std::size_t FindLineEnd(std::size_t from) const {
    return static_cast<std::size_t>(FindCrOrLf(buffer_.data() + from, buffer_.data() + end_) -
                                    buffer_.data());
  }

  Disk& disk_;
  LineSkipSearch skip_search_;
  // The file the reader opened itself, and the source that reads it.
  std::optional<FileHandle> handle_;
  std::optional<DiskFileSource> file_source_;
  std::optional<Result<FileKind>> file_kind_;
  // Where the bytes come from while the reader is open; null when closed.
  ByteSource* source_ = nullptr;
  ReadBuffer<char> buffer_;
  std::size_t begin_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;    // one past the last byte of the text in buffer_
  // No more bytes come: the file ended, or a Ctrl-Z was found (end_ then
  // stands at it, so the text's end needs no test of its own per byte).
  bool text_ended_ = false;
  // A line that runs across the end of the buffer, put together here.
  std::array<char, kMaxLineLength> piece_{};
  std::size_t piece_length_ = 0;
};

}  // namespace platform
