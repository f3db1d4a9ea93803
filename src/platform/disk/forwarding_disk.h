#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/disk.h"

namespace platform {

// A disk that hands every call on to another disk as it is, and gives back
// what that one answers. A disk that changes or watches some calls of
// another derives from it and overrides only those: the fault-injecting disk
// of the tests, one that keeps what a run changes apart from the files it
// reads. A call added to the disk is forwarded here once, and every wrapper
// has it.
class ForwardingDisk : public Disk {
 public:
  explicit ForwardingDisk(Disk& inner) : inner_(inner) {}
  // Not copied: a copy would wrap the disk inside the original, not the
  // original. A wrapper of another wrapper is given it as a Disk&.
  ForwardingDisk(const ForwardingDisk&) = delete;
  ForwardingDisk& operator=(const ForwardingDisk&) = delete;

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override { return inner_.Open(path, mode); }
  Result<FileKind> KindOf(std::string_view path) override { return inner_.KindOf(path); }
  Result<bool> SameFile(std::string_view path, std::string_view other) override {
    return inner_.SameFile(path, other);
  }
  Result<bool> OwnedByThisUser(std::string_view path) override { return inner_.OwnedByThisUser(path); }
  Status Rename(std::string_view from, std::string_view to) override { return inner_.Rename(from, to); }
  Result<bool> MayReplace(std::string_view path) override { return inner_.MayReplace(path); }
  Status Remove(std::string_view path) override { return inner_.Remove(path); }
  Status SyncDirectoryOf(std::string_view path) override { return inner_.SyncDirectoryOf(path); }
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override {
    return inner_.ListDirectory(dos_directory);
  }
  Status CheckOpen(std::string_view path, OpenMode mode) override { return inner_.CheckOpen(path, mode); }
  Status CheckNameChange(std::string_view path) override { return inner_.CheckNameChange(path); }
  std::string HostPath(std::string_view dos_path) const override { return inner_.HostPath(dos_path); }

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override {
    return inner_.Read(file, buffer);
  }
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override {
    return inner_.Write(file, data);
  }
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override {
    return inner_.Append(file, data);
  }
  Status Seek(FileHandle file, std::uint64_t offset) override { return inner_.Seek(file, offset); }
  Result<std::uint64_t> Size(FileHandle file) override { return inner_.Size(file); }
  Status Truncate(FileHandle file, std::uint64_t size) override { return inner_.Truncate(file, size); }
  Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) override {
    return inner_.Lock(file, mode, wait);
  }
  Result<std::optional<int>> LockHolder(FileHandle file) override { return inner_.LockHolder(file); }
  Status Sync(FileHandle file) override { return inner_.Sync(file); }
  Result<FileKind> KindOfOpen(FileHandle file) override { return inner_.KindOfOpen(file); }
  Status CopyAttributes(FileHandle file, FileHandle from) override {
    return inner_.CopyAttributes(file, from);
  }
  Status Close(FileHandle file) override { return inner_.Close(file); }

 protected:
  // The disk the calls go to.
  Disk& inner() { return inner_; }
  const Disk& inner() const { return inner_; }

 private:
  Disk& inner_;
};

}  // namespace platform
