#include "platform/disk/text_writer.h"

namespace platform {

TextWriter::TextWriter(Disk& disk) : disk_(disk) {}

TextWriter::~TextWriter() {
  if (handle_) {
    (void)disk_.Close(*handle_);
  }
}

Status TextWriter::Create(const std::string& path) { return OpenWith(path, OpenMode::kCreateWrite); }

Status TextWriter::CreateNew(const std::string& path) { return OpenWith(path, OpenMode::kCreateNewWrite); }

Status TextWriter::OpenWith(const std::string& path, OpenMode mode) {
  if (handle_) {
    (void)Close();
  }
  auto handle = disk_.Open(path, mode);
  if (!handle.ok()) {
    return handle.status();
  }
  handle_ = *handle;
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
  return disk_.Lock(*handle_, LockWait::kNoWait);
}

Status TextWriter::Write(std::string_view bytes) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  auto written = disk_.Write(*handle_, AsBytes(bytes));
  if (!written.ok()) {
    return written.status();
  }
  return *written < bytes.size() ? ShortWriteStatus(written.cause()) : Status();
}

Status TextWriter::Sync() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.Sync(*handle_);
}

Status TextWriter::Close() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  FileHandle handle = *handle_;
  handle_.reset();
  return disk_.Close(handle);
}

}  // namespace platform
