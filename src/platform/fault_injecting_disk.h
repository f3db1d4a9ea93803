#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

// Wraps another disk and makes one chosen operation fail, so tests can prove
// what the program does at every single file operation of a run. Operations
// are counted from 1 in the order they are made.
class FaultInjectingDisk : public Disk {
 public:
  enum class Fault {
    kError,       // the operation fails with the chosen error number
    kShortWrite,  // a write or append stores half of its bytes and reports that
    kLockHeld,    // a lock that would not wait finds someone else holding it
  };

  // One operation as it was made, for reports and for choosing fault points.
  struct Operation {
    // "open", "read", "write", "append", "seek", "size", "truncate",
    // "lock", "sync", "samefile", "close", "list"
    std::string kind;
    std::string path;  // the file (for "list" the directory) the operation was made on
    // For an "open": what the file was opened for, which tells a creation
    // from the opening of an existing file.
    OpenMode mode = OpenMode::kRead;
  };

  explicit FaultInjectingDisk(Disk& inner) : inner_(inner) {}

  // Makes operation number `index` fail; 0 injects nothing.
  void FailAt(std::uint64_t index, ErrorNumber error, Fault fault = Fault::kError);
  const std::vector<Operation>& operations() const { return operations_; }
  // True once the chosen operation has been reached.
  bool fault_fired() const { return fired_; }

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  Result<bool> Lock(FileHandle file, LockWait wait) override;
  Status Sync(FileHandle file) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Status Close(FileHandle file) override;
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;

 private:
  // Records the operation; true when it is the one to fail.
  bool Count(std::string kind, std::string path, OpenMode mode = OpenMode::kRead);
  std::string PathOf(FileHandle file) const;

  Disk& inner_;
  std::uint64_t fail_at_ = 0;
  ErrorNumber error_ = kNoError;
  Fault fault_ = Fault::kError;
  bool fired_ = false;
  std::vector<Operation> operations_;
  std::vector<std::pair<FileHandle, std::string>> paths_;
};

}  // namespace platform
