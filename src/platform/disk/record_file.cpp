/*
 * Reads and writes fixed-size records of one open file through a Disk, keeping the caller's place,
 * position_, apart from disk_offset_, where the disk itself stands. The two drift apart while
 * records are served from the block read ahead, so SyncDiskOffset joins them again before a block
 * is filled or a record is written. Write, Append and CutTo drop that block, since it may no
 * longer match the file. Where the disk's place is no longer known, disk_offset_ becomes all ones,
 * which differs from the position and so forces a seek.
 */
#include "platform/disk/record_file.h"

#include <cassert>

#include <algorithm>

namespace platform {
namespace {

// Records are read ahead in blocks of about this size, so that a pass over a
// large file costs few system calls.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

}  // namespace

// The disk is held by reference and must outlive this object. The record size must not be zero, as
// ReadAhead, ReadRecords and CutBack divide by it.
RecordFile::RecordFile(Disk& disk, std::size_t record_size) : disk_(disk), record_size_(record_size) {}

RecordFile::~RecordFile() {
  if (handle_) {
    (void)disk_.Close(*handle_);
  }
}

Status RecordFile::Open(const std::string& path) { return OpenWith(path, OpenMode::kReadWrite); }

Status RecordFile::Create(const std::string& path) { return OpenWith(path, OpenMode::kCreateNewReadWrite); }

Result<bool> RecordFile::Lock(LockWait wait) {
  if (!handle_) {
    return Result<bool>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.Lock(*handle_, LockMode::kExclusive, wait);
}

Status RecordFile::OpenWith(const std::string& path, OpenMode mode) {
  // The earlier file is closed before the new one is tried, so a failed open leaves no file open
  // at all.
  if (handle_) {
    (void)Close();
  }
  auto handle = disk_.Open(path, mode);
  if (!handle.ok()) {
    return handle.status();
  }
  handle_ = *handle;
  position_ = 0;
  disk_offset_ = 0;
  known_length_ = 0;
  read_ahead_.clear();
  read_ahead_start_ = 0;
  return {};
}

Result<bool> RecordFile::AtEnd() {
  if (!handle_) {
    return Result<bool>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  // known_length_ may lag behind a growing file, so it can prove only that the end is not reached;
  // anything else needs the disk's answer.
  if (position_ < known_length_) {
    return false;
  }
  auto size = disk_.Size(*handle_);
  if (!size.ok()) {
    return size.status();
  }
  known_length_ = *size;
  // Compared in bytes, not records: with 700 bytes and records of 345, position 690 is not the
  // end, and the read that follows reports the cut record.
  return position_ >= *size;
}

Status RecordFile::SyncDiskOffset() {
  if (disk_offset_ == position_) {
    return {};
  }
  Status status = disk_.Seek(*handle_, position_);
  // After a failed seek the old offset stays, still unequal to the position, so the next call
  // seeks again.
  if (status.ok()) {
    disk_offset_ = position_;
  }
  return status;
}

bool RecordFile::Buffered() const {
  return position_ >= read_ahead_start_ && position_ + record_size_ <= read_ahead_start_ + read_ahead_.size();
}

Status RecordFile::ReadAhead() {
  Status status = SyncDiskOffset();
  if (!status.ok()) {
    return status;
  }
  // Whole records only, and at least one: records of 345 bytes give 189 * 345 = 65205 bytes, while
  // a record above 64 KiB gets a block of its own size.
  std::size_t block = std::max<std::size_t>(1, kReadAheadBytes / record_size_) * record_size_;
  read_ahead_.resize(block);
  read_ahead_start_ = position_;
  std::size_t filled = 0;
  // A read may deliver less than asked before the end; go on until the
  // block is full or the file ends.
  while (filled < block) {
    auto n = disk_.Read(*handle_, std::span(read_ahead_).subspan(filled));
    if (!n.ok()) {
      read_ahead_.clear();
      disk_offset_ = ~std::uint64_t{0};  // unknown after a failed read
      return n.status();
    }
    if (*n == 0) {
      break;
    }
    filled += *n;
  }
  // Buffered and ReadRecords take the block's size as the count of valid bytes, so the unfilled
  // rest must go.
  read_ahead_.resize(filled);
  disk_offset_ = position_ + filled;
  return {};
}

Status RecordFile::ReadPart(std::uint64_t number, std::size_t offset, std::span<std::byte> bytes) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  const std::uint64_t at = number * record_size_ + offset;
  Status sought = disk_.Seek(*handle_, at);
  if (!sought.ok()) {
    disk_offset_ = ~std::uint64_t{0};
    return sought;
  }
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto n = disk_.Read(*handle_, bytes.subspan(filled));
    if (!n.ok()) {
      disk_offset_ = ~std::uint64_t{0};
      return n.status();
    }
    if (*n == 0) {
      break;
    }
    filled += *n;
  }
  // position_ is untouched, so the next ReadAhead or Write sees the difference and seeks back.
  disk_offset_ = at + filled;
  return filled == bytes.size() ? Status() : Status(kDiskReadError, Cause::kRecordCutShort);
}

Status RecordFile::ReadNext(std::span<std::byte> record) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  if (!Buffered()) {
    Status status = ReadAhead();
    if (!status.ok()) {
      return status;
    }
    // An empty block lands here too: reading at the end is an error, unlike in ReadRecords.
    if (read_ahead_.size() < record_size_) {
      return Status(kDiskReadError, Cause::kRecordCutShort);
    }
  }
  auto first = read_ahead_.begin() + static_cast<std::ptrdiff_t>(position_ - read_ahead_start_);
  std::copy_n(first, record_size_, record.begin());
  position_ += record_size_;
  return {};
}

Result<std::span<const std::byte>> RecordFile::ReadRecords() {
  using Records = Result<std::span<const std::byte>>;
  if (!handle_) {
    return Records::Error(kFileNotOpen, Cause::kNotOpen);
  }
  if (!Buffered()) {
    Status status = ReadAhead();
    if (!status.ok()) {
      return status;
    }
    if (read_ahead_.empty()) {
      return std::span<const std::byte>();
    }
    if (read_ahead_.size() < record_size_) {
      return Records::Error(kDiskReadError, Cause::kRecordCutShort);
    }
  }
  std::size_t from = static_cast<std::size_t>(position_ - read_ahead_start_);
  // Rounds down to whole records: after one ReadNext from a full block of 65205 bytes, from is 345
  // and 188 records remain. A cut record at the end is left out, and the next call, starting at
  // it, reports it.
  std::size_t whole = (read_ahead_.size() - from) / record_size_ * record_size_;
  position_ += whole;
  return std::span<const std::byte>(read_ahead_).subspan(from, whole);
}

Result<std::uint64_t> RecordFile::Length() {
  if (!handle_) {
    return Result<std::uint64_t>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  auto size = disk_.Size(*handle_);
  if (size.ok()) {
    known_length_ = *size;
  }
  return size;
}

Status RecordFile::Seek(std::uint64_t number) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // The block read ahead is kept, so a seek back into it lets the next read copy from memory.
  position_ = number * record_size_;
  return SyncDiskOffset();
}

Status RecordFile::Write(std::span<const std::byte> record) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // Reading ahead leaves the disk at the block's end: after one record of 345 bytes it may stand
  // at 65205, and the write would land there instead of at 345.
  Status status = SyncDiskOffset();
  if (!status.ok()) {
    return status;
  }
  read_ahead_.clear();
  auto written = disk_.Write(*handle_, record.first(record_size_));
  if (!written.ok() || *written < record_size_) {
    return CutBack(written);
  }
  position_ += record_size_;
  disk_offset_ = position_;
  // Overwriting an earlier record must not lower the known length.
  known_length_ = std::max(known_length_, position_);
  return {};
}

Status RecordFile::Append(std::span<const std::byte> records) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  assert(!records.empty() && records.size() % record_size_ == 0 && "whole records");
  read_ahead_.clear();
  auto written = disk_.Append(*handle_, records);
  // Where the end was is the host's knowledge: ask the disk next time.
  disk_offset_ = ~std::uint64_t{0};
  // Zero makes the next AtEnd ask for the size.
  known_length_ = 0;
  if (!written.ok() || *written < records.size()) {
    return CutBack(written);
  }
  return {};
}

Status RecordFile::CutBack(const Result<std::size_t>& written) {
  // A record must never stand in the file in part: whatever reached the
  // disk of this one is cut off again before the error is reported.
  disk_offset_ = ~std::uint64_t{0};
  auto size = disk_.Size(*handle_);
  // With records of 345 bytes, a file left at 800 has 110 bytes too many and is cut to 690. The
  // position is not moved, so a failed Write can be repeated for the same record.
  if (size.ok() && *size % record_size_ != 0) {
    (void)disk_.Truncate(*handle_, *size - *size % record_size_);
  }
  known_length_ = 0;  // unknown now: ask the disk next time
  // A short count arrives as a success and has to be turned into an error here; a real failure
  // keeps its own status.
  return written.ok() ? ShortWriteStatus(written.cause()) : written.status();
}

// The length is in bytes, not records. The position goes back to 0 even when the truncation fails.
Status RecordFile::CutTo(std::uint64_t length) {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  // Nothing read before may be taken for what the file holds now.
  read_ahead_.clear();
  read_ahead_start_ = 0;
  known_length_ = 0;
  position_ = 0;
  disk_offset_ = ~std::uint64_t{0};
  return disk_.Truncate(*handle_, length);
}

Result<FileKind> RecordFile::Kind() {
  if (!handle_) {
    return Result<FileKind>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.KindOfOpen(*handle_);
}

Result<std::optional<int>> RecordFile::LockHolder() {
  if (!handle_) {
    return Result<std::optional<int>>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.LockHolder(*handle_);
}

Status RecordFile::Sync() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  return disk_.Sync(*handle_);
}

Status RecordFile::Close() {
  if (!handle_) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  FileHandle handle = *handle_;
  // Cleared before the disk is asked, so the file counts as closed even if that fails, and the
  // destructor does not close the handle again.
  handle_.reset();
  return disk_.Close(handle);
}

}  // namespace platform
