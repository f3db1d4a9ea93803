/*
 * Splits a file into lines from a block buffer whose unread part runs from begin_ to end_. Fill
 * reads a new block only when that part is empty, and AtEnd and ReadLine both get their bytes
 * through it. Open must succeed first; without a handle they return kFileNotOpen.
 */
#include "platform/text_reader.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr int kCtrlZ = 26;

}  // namespace

TextReader::TextReader(Disk& disk, std::size_t buffer_size) : disk_(disk), buffer_(buffer_size) {}

TextReader::~TextReader() {
  if (handle_) (void)disk_.Close(*handle_);
}

Status TextReader::Open(const std::string& path) {
  if (handle_) (void)Close();
  auto handle = disk_.Open(path, OpenMode::kRead);
  if (!handle.ok()) return handle.status();
  handle_ = *handle;
  begin_ = end_ = 0;
  physical_end_ = false;
  return {};
}

Status TextReader::Fill() {
  if (begin_ < end_ || physical_end_) return {};
  auto n = disk_.Read(*handle_, buffer_);
  if (!n.ok()) return n.status();
  begin_ = 0;
  end_ = *n;
  // An empty read is remembered, so Fill does not ask the disk again after the end.
  physical_end_ = *n == 0;
  return {};
}

Result<int> TextReader::PeekByte() {
  Status status = Fill();
  if (!status.ok()) return status;
  if (begin_ == end_) return -1;
  return static_cast<int>(static_cast<unsigned char>(buffer_[begin_]));
}

Result<bool> TextReader::AtEnd() {
  if (!handle_) return Result<bool>::Error(kFileNotOpen);
  auto next = PeekByte();
  if (!next.ok()) return next.status();
  return *next == -1 || *next == kCtrlZ;
}

Result<std::string> TextReader::ReadLine() {
  if (!handle_) return Result<std::string>::Error(kFileNotOpen);
  std::string line;
  while (true) {
    Status status = Fill();
    if (!status.ok()) return status;
    if (begin_ == end_) break;  // the physical end
    // The line's characters up to a CR or Ctrl-Z, taken a buffer at a time.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const void* cr = std::memchr(bytes + begin_, '\r', end_ - begin_);
    std::size_t stop = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - bytes) : end_;
    // Searching only before the CR leaves a Ctrl-Z behind it for a later call.
    if (const void* ctrl_z = std::memchr(bytes + begin_, kCtrlZ, stop - begin_)) {
      stop = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrl_z) - bytes);
    }
    // Of 300 characters before the CR, 255 are appended, yet begin_ moves past all 300.
    std::size_t room = kMaxLineLength - line.size();
    line.append(reinterpret_cast<const char*>(bytes) + begin_, std::min(room, stop - begin_));
    begin_ = stop;
    if (stop == end_) continue;  // the line goes on in the next block
    // A Ctrl-Z stays unread: the text ends there for every later call too.
    if (bytes[stop] == kCtrlZ) break;
    ++begin_;
    // PeekByte may load the next block, so an LF parted from its CR by a block edge is still
    // taken.
    auto after = PeekByte();
    if (!after.ok()) return after.status();
    if (*after == '\n') ++begin_;
    break;
  }
  return line;
}

Status TextReader::Close() {
  if (!handle_) return Status(kFileNotOpen);
  FileHandle handle = *handle_;
  // Cleared before the disk call, so that after a failed close the reader counts as closed and the
  // destructor does not close the handle again.
  handle_.reset();
  return disk_.Close(handle);
}

}  // namespace platform
