/*
 * Wraps another disk, records each operation that passes through here and makes one chosen
 * operation fail. Each call first goes to Count, which logs it and says whether its turn to fail
 * has come; otherwise the inner disk does the work and its result is returned unchanged. Open and
 * Close keep paths_ in step with the open handles, so that calls given only a handle can be logged
 * by path.
 */
#include "platform/fault_injecting_disk.h"

#include <algorithm>

namespace platform {

// The index counts from 1 over all operations since this disk was made, not from this call. After
// one open, FailAt(2) hits the next operation; an index already passed does not fire.
void FaultInjectingDisk::FailAt(std::uint64_t index, ErrorNumber error, Fault fault) {
  fail_at_ = index;
  error_ = error;
  fault_ = fault;
  fired_ = false;
}

bool FaultInjectingDisk::Count(std::string kind, std::string path, OpenMode mode) {
  // Logged before the comparison, so the first operation has number 1, an index of 0 matches
  // nothing, and a failed operation is in the log too.
  operations_.push_back({std::move(kind), std::move(path), mode});
  if (operations_.size() != fail_at_) {
    return false;
  }
  fired_ = true;
  return true;
}

std::string FaultInjectingDisk::PathOf(FileHandle file) const {
  auto it =
      std::find_if(paths_.begin(), paths_.end(), [file](const auto& entry) { return entry.first == file; });
  // A handle that was not opened here, or is already closed, is logged with an empty path.
  return it == paths_.end() ? std::string() : it->second;
}

Result<FileHandle> FaultInjectingDisk::Open(std::string_view path, OpenMode mode) {
  // An injected failure returns before the inner disk is asked, so no file is created or emptied.
  if (Count("open", std::string(path), mode)) {
    return Result<FileHandle>::Error(error_);
  }
  auto handle = inner_.Open(path, mode);
  if (handle.ok()) {
    paths_.emplace_back(*handle, std::string(path));
  }
  return handle;
}

Result<std::size_t> FaultInjectingDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  if (Count("read", PathOf(file))) {
    return Result<std::size_t>::Error(error_);
  }
  return inner_.Read(file, buffer);
}

Result<std::size_t> FaultInjectingDisk::Write(FileHandle file, std::span<const std::byte> data) {
  if (Count("write", PathOf(file))) {
    if (fault_ == Fault::kShortWrite) {
      // Half the data really reaches the inner disk, and the count returned is its own: 10 bytes
      // give 5, a single byte gives 0.
      return inner_.Write(file, data.first(data.size() / 2));
    }
    return Result<std::size_t>::Error(error_);
  }
  return inner_.Write(file, data);
}

Result<std::size_t> FaultInjectingDisk::Append(FileHandle file, std::span<const std::byte> data) {
  if (Count("append", PathOf(file))) {
    if (fault_ == Fault::kShortWrite) {
      return inner_.Append(file, data.first(data.size() / 2));
    }
    return Result<std::size_t>::Error(error_);
  }
  return inner_.Append(file, data);
}

Status FaultInjectingDisk::Seek(FileHandle file, std::uint64_t offset) {
  if (Count("seek", PathOf(file))) {
    return Status(error_);
  }
  return inner_.Seek(file, offset);
}

Result<std::uint64_t> FaultInjectingDisk::Size(FileHandle file) {
  if (Count("size", PathOf(file))) {
    return Result<std::uint64_t>::Error(error_);
  }
  return inner_.Size(file);
}

Status FaultInjectingDisk::Truncate(FileHandle file, std::uint64_t size) {
  if (Count("truncate", PathOf(file))) {
    return Status(error_);
  }
  return inner_.Truncate(file, size);
}

Result<bool> FaultInjectingDisk::Lock(FileHandle file, LockWait wait) {
  if (Count("lock", PathOf(file))) {
    // Held by someone else: a lock that waits would wait for it, and is
    // then taken from the disk inside, as when the other let it go.
    if (fault_ == Fault::kLockHeld) {
      return wait == LockWait::kNoWait ? Result<bool>(false) : inner_.Lock(file, wait);
    }
    return Result<bool>::Error(error_);
  }
  return inner_.Lock(file, wait);
}

Status FaultInjectingDisk::Sync(FileHandle file) {
  if (Count("sync", PathOf(file))) {
    return Status(error_);
  }
  return inner_.Sync(file);
}

// Named by the first path: the file that is about to be created.
Result<bool> FaultInjectingDisk::SameFile(std::string_view path, std::string_view other) {
  if (Count("samefile", std::string(path))) {
    return Result<bool>::Error(error_);
  }
  return inner_.SameFile(path, other);
}

Status FaultInjectingDisk::Close(FileHandle file) {
  // Counted before the entry is erased below, as PathOf still needs it. An injected error replaces
  // whatever the inner close returned.
  bool fail = Count("close", PathOf(file));
  // The handle is released either way, as a failed close does on the host.
  Status status = inner_.Close(file);
  // Without this, a handle value used again would be logged under the old path, since PathOf takes
  // the first match.
  std::erase_if(paths_, [file](const auto& entry) { return entry.first == file; });
  return fail ? Status(error_) : status;
}

Result<std::vector<std::string>> FaultInjectingDisk::ListDirectory(std::string_view dos_directory) {
  if (Count("list", std::string(dos_directory))) {
    return Result<std::vector<std::string>>::Error(error_);
  }
  return inner_.ListDirectory(dos_directory);
}

}  // namespace platform
