#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/disk/disk.h"
#include "platform/disk/read_buffer.h"

namespace platform {

// A DOS file of fixed-size records: opened for reading and writing, read and
// written in whole records, positioned by record number. A closed (or never
// opened) file answers every operation with error 103.
class RecordFile {
 public:
  RecordFile(Disk& disk, std::size_t record_size);
  ~RecordFile();  // closes the file, ignoring errors
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing file at record 0.
  Status Open(const std::string& path);
  // Creates a new, empty file at record 0. A file that is there already,
  // also in another letter case, stays as it is: error 80.
  Status Create(const std::string& path);
  // Takes the file's exclusive advisory lock (LockMode::kExclusive), held
  // until it is closed; true when taken, false when another holds a lock of
  // it and `wait` is kNoWait.
  Result<bool> Lock(LockWait wait);
  // True when the position is at or past the end of the file. The disk is
  // asked only once the position reaches the length it gave last, so a pass
  // over a large file costs no system call per record.
  Result<bool> AtEnd();
  // Reads the record at the position into `record` (record_size bytes) and
  // moves on by one. A record cut short by the end of the file is error 100.
  Status ReadNext(std::span<std::byte> record);
  // Reads on from the position in whole records, as many as one read-ahead
  // block holds, and moves past them: their bytes, in place, for a pass over
  // the file that copies no record. The view holds until the next call on
  // the file; it is empty at the end of the file. A record cut short by the
  // end of the file is error 100.
  Result<std::span<const std::byte>> ReadRecords();
  // Reads `bytes.size()` bytes of record `number`, from byte `offset` of it,
  // with one read, for a look at one field; the position and what was read
  // ahead stay as they were. Bytes missing at the end of the file are error
  // 100.
  Status ReadPart(std::uint64_t number, std::size_t offset, std::span<std::byte> bytes);
  // The file's length in bytes.
  Result<std::uint64_t> Length();
  // What the open file is: a plain file, or a FIFO, a device, ...
  Result<FileKind> Kind();
  // The process id of whoever holds the file's lock, when the host can tell.
  Result<std::optional<int>> LockHolder();
  // Moves to record `number`, counted from 0.
  Status Seek(std::uint64_t number);
  // Writes `record` at the position and moves on by one. When the disk takes
  // fewer bytes, the file is cut back to its last whole record and the
  // result is error 101.
  Status Write(std::span<const std::byte> record);
  // Writes `records`, one whole record or more, with one write at the file's
  // current end, whatever the position, so that the file holds whole
  // records only and nothing written by anyone else meanwhile is
  // overwritten. A short write is cut back to the last whole record and
  // reported as Write does. The position stays where it was.
  Status Append(std::span<const std::byte> records);
  // Cuts the file back to its first `length` bytes; the position moves to
  // record 0.
  Status CutTo(std::uint64_t length);
  // Puts what was written on stable storage; a failure is error 101.
  Status Sync();
  Status Close();

  bool is_open() const { return handle_.has_value(); }

 private:
  Status OpenWith(const std::string& path, OpenMode mode);
  Status SyncDiskOffset();
  // True when the read-ahead block holds the record at the position.
  bool Buffered() const;
  // Fills the read-ahead block from the position on, as far as the file
  // goes; an empty block at its end.
  Status ReadAhead();
  // After a short or failed write: cuts the file back to its last whole
  // record and gives the error to report.
  Status CutBack(const Result<std::size_t>& written);

  Disk& disk_;
  std::size_t record_size_;
  std::optional<FileHandle> handle_;
  std::uint64_t position_ = 0;     // byte offset of the next record
  std::uint64_t disk_offset_ = 0;  // where the disk's own position stands
  // The file is at least this long: the length the disk gave last, or the
  // end of a record written since.
  std::uint64_t known_length_ = 0;
  // Records read ahead: bytes of the file from read_ahead_start_ on.
  ReadBuffer<std::byte> read_ahead_;
  std::uint64_t read_ahead_start_ = 0;
};

}  // namespace platform
