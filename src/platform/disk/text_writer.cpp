/*
 * Collects text in pending_ and passes it to the disk in larger pieces, or at once when the path
 * was empty. OpenWith sets the handle and chooses between the two; Write, Sync and Close send the
 * buffer out through Flush, which ends in WriteThrough. WriteThrough uses the handle unchecked, so
 * the public calls test handle_ first.
 */
#include "platform/disk/text_writer.h"

namespace platform {

TextWriter::TextWriter(Disk& disk) : disk_(disk) {}

TextWriter::~TextWriter() {
  if (handle_) {
    (void)Close();
  }
}

Status TextWriter::Create(const std::string& path) { return OpenWith(path, OpenMode::kCreateWrite); }

Status TextWriter::CreateTemporary(const std::string& path) {
  return OpenWith(path, OpenMode::kCreateTemporary);
}

Status TextWriter::OpenWith(const std::string& path, OpenMode mode) {
  // Closing first sends the old file's buffered bytes to that file and not to the next one. If the
  // open below fails, the writer is left without a file.
  if (handle_) {
    (void)Close();
  }
  auto handle = disk_.Open(path, mode);
  if (!handle.ok()) {
    return handle.status();
  }
  handle_ = *handle;
  buffering_ = path.empty() ? Buffering::kNone : Buffering::kBuffered;
  return {};
}

Status TextWriter::CopyAttributesFrom(FileHandle from) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.CopyAttributes(*handle_, from);
}

Result<bool> TextWriter::TryLock() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.Lock(*handle_, LockMode::kExclusive, LockWait::kNoWait);
}

Status TextWriter::Write(std::string_view bytes) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (buffering_ == Buffering::kNone) {
    return WriteThrough(bytes);
  }
  // The buffer never grows beyond its size: what would not fit sends it to
  // the disk first, and a write as large as the buffer goes through.
  if (pending_.size() + bytes.size() > kBufferSize) {
    // The old bytes go first to keep the order. With 65536 bytes waiting, one more byte sends
    // those out and then waits alone; if that fails, the new bytes are not taken.
    Status flushed = Flush();
    if (!flushed.ok()) {
      return flushed;
    }
  }
  // Nothing is pending here: a write this large on top of waiting bytes was over the limit above.
  if (bytes.size() >= kBufferSize) {
    return WriteThrough(bytes);
  }
  if (pending_.capacity() < kBufferSize) {
    pending_.reserve(kBufferSize);
  }
  pending_.append(bytes);
  return {};
}

Status TextWriter::WriteThrough(std::string_view bytes) {
  auto written = disk_.Write(*handle_, AsBytes(bytes));
  if (!written.ok()) {
    return written.status();
  }
  return *written < bytes.size() ? ShortWriteStatus(written.cause()) : Status();
}

Status TextWriter::Flush() {
  if (pending_.empty()) {
    return {};
  }
  // The buffer keeps its room for the next bytes.
  Status written = WriteThrough(pending_);
  pending_.clear();
  return written;
}

Status TextWriter::Sync() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  Status flushed = Flush();
  if (!flushed.ok()) {
    return flushed;
  }
  return disk_.Sync(*handle_);
}

Status TextWriter::Close() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  Status flushed = Flush();
  FileHandle handle = *handle_;
  // Reset before the result is known, so a failed close also leaves the writer without a file.
  handle_.reset();
  Status closed = disk_.Close(handle);
  return flushed.ok() ? closed : flushed;
}

}  // namespace platform
