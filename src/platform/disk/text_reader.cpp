#include "platform/disk/text_reader.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

TextReader::TextReader(Disk& disk, std::size_t buffer_size, LineSkip skip)
    : disk_(disk), skip_search_(SearchOf(skip)), buffer_(buffer_size) {}

TextReader::~TextReader() {
  if (handle_) {
    (void)disk_.Close(*handle_);
  }
}

Status TextReader::Open(const std::string& path) {
  if (source_) {
    (void)Close();
  }
  auto handle = disk_.Open(path, OpenMode::kRead);
  if (!handle.ok()) {
    return handle.status();
  }
  handle_ = *handle;
  file_kind_.reset();
  Start(file_source_.emplace(disk_, *handle));
  return {};
}

const Result<FileKind>& TextReader::KindOfFile() {
  if (!file_kind_) {
    file_kind_.emplace(disk_.KindOfOpen(*handle_));
  }
  return *file_kind_;
}

Result<bool> TextReader::ReadsTerminal() {
  if (!handle_ || source_ != &*file_source_) {
    return false;
  }
  const Result<FileKind>& kind = KindOfFile();
  if (!kind.ok()) {
    return kind.status();
  }
  return kind.value().terminal;
}

Result<bool> TextReader::ReadsPlainFile() {
  if (!handle_ || source_ != &*file_source_) {
    return false;
  }
  const Result<FileKind>& kind = KindOfFile();
  if (!kind.ok()) {
    return kind.status();
  }
  return kind.value().type == FileType::kRegular;
}

void TextReader::Open(ByteSource& source) {
  if (source_) {
    (void)Close();
  }
  Start(source);
}

void TextReader::Start(ByteSource& source) {
  source_ = &source;
  begin_ = end_ = 0;
  text_ended_ = false;
}

Status TextReader::Fill() {
  if (begin_ < end_ || text_ended_) {
    return {};
  }
  auto n = source_->Read(std::as_writable_bytes(std::span(buffer_)));
  if (!n.ok()) {
    return n.status();
  }
  begin_ = 0;
  end_ = *n;
  text_ended_ = *n == 0;
  // The text ends at the first Ctrl-Z: looked for once per block, it makes
  // the end of the text the end of the buffer, and nothing is read after it.
  if (const void* ctrl_z = std::memchr(buffer_.data(), kCtrlZ, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - buffer_.data());
    text_ended_ = true;
  }
  return {};
}

Result<bool> TextReader::AtEndOfBuffer() {
  if (!source_) {
    return Result<bool>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  Status status = Fill();
  if (!status.ok()) {
    return status;
  }
  return begin_ == end_;
}

Status TextReader::TakeLineEndRest() {
  Status status = Fill();
  if (!status.ok()) {
    return status;
  }
  if (begin_ < end_ && buffer_[begin_] == kTakenAlong) {
    ++begin_;
  }
  return {};
}

void TextReader::KeepPiece(std::size_t from, std::size_t to) {
  std::size_t room = kMaxLineLength - piece_length_;
  std::size_t n = std::min(room, to - from);
  std::memcpy(piece_.data() + piece_length_, buffer_.data() + from, n);
  piece_length_ += n;
}

Result<std::string_view> TextReader::ReadLineViewFromBlocks() {
  if (!source_) {
    return Result<std::string_view>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  Status status = Fill();
  if (!status.ok()) {
    return status;
  }
  std::size_t stop = FindLineEnd(begin_);
  // The common case: the line and the byte after its line end lie in the
  // buffer, so the line is a view into it.
  if (stop + 1 < end_) {
    std::string_view line(buffer_.data() + begin_, std::min(stop - begin_, kMaxLineLength));
    begin_ = stop + 1;
    if (buffer_[stop] == kLineEnd && buffer_[begin_] == kTakenAlong) {
      ++begin_;
    }
    return line;
  }
  // Otherwise the line is put together in piece_, since reading on reuses
  // the buffer.
  piece_length_ = 0;
  while (true) {
    KeepPiece(begin_, stop);
    begin_ = stop;
    if (stop < end_) {  // the line end
      ++begin_;
      if (buffer_[stop] == kLineEnd) {
        status = TakeLineEndRest();
        if (!status.ok()) {
          return status;
        }
      }
      break;
    }
    status = Fill();
    if (!status.ok()) {
      return status;
    }
    if (begin_ == end_) {
      break;  // the text ended inside the line
    }
    stop = FindLineEnd(begin_);
  }
  return std::string_view(piece_.data(), piece_length_);
}

Result<std::size_t> TextReader::SkipLinesNotBeginningWith(const LineFirstBytes& firsts) {
  if (!source_) {
    return Result<std::size_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  Status status = Fill();
  if (!status.ok()) {
    return status;
  }
  // The reader stands at the beginning of a line (or at the end of the
  // text): every line read took its line end along.
  std::size_t passed = 0;
  if (begin_ == end_ || IsLineFirstByte(buffer_[begin_], firsts)) {
    return passed;
  }
  ++passed;
  while (true) {
    const char* end = buffer_.data() + end_;
    const char* found = skip_search_(buffer_.data() + begin_, end, firsts, passed);
    if (found < end) {
      begin_ = static_cast<std::size_t>(found - buffer_.data());
      return passed;
    }
    // Whether the next block's first byte begins a line depends on the
    // last byte of this one.
    const char last = buffer_[end_ - 1];
    begin_ = end_;
    status = Fill();
    if (!status.ok()) {
      return status;
    }
    if (begin_ == end_) {
      return passed;
    }
    if (BeginsLine(last, buffer_[begin_])) {
      if (IsLineFirstByte(buffer_[begin_], firsts)) {
        return passed;
      }
      ++passed;
    }
  }
}

Result<std::string> TextReader::ReadLine() {
  auto line = ReadLineView();
  if (!line.ok()) {
    return line.status();
  }
  return std::string(*line);
}

Status TextReader::Close() {
  if (!source_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  source_ = nullptr;
  file_source_.reset();
  file_kind_.reset();
  // A source given to Open stays open: it is its owner's to close.
  if (!handle_) {
    return {};
  }
  FileHandle handle = *handle_;
  handle_.reset();
  return disk_.Close(handle);
}

}  // namespace platform
