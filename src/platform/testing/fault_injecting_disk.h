#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/disk/forwarding_disk.h"

namespace platform {

// Wraps another disk and makes one chosen operation fail, or stops the
// machine there, so tests can prove what the program does at every single
// file operation of a run. Operations are counted from 1 in the order they
// are made. The injected failure carries the cause the host would give for
// its number (see InjectedCause), so that what the run reports reads as it
// does on the host. The questions that change nothing and that a run only
// asks for its notes (HostPath, LockHolder) go to the disk inside uncounted,
// also after a crash: they leave the disk as it is.
class FaultInjectingDisk : public ForwardingDisk {
 public:
  enum class Fault {
    kError,       // the operation fails with the chosen error number
    kShortWrite,  // a write or append stores half of its bytes and reports that,
                  // with "no space left on device" as its cause
    kLockHeld,    // a lock that would not wait finds someone else holding it
    // The operation fails as a wait that the arrival of a break or stop
    // signal cut short: error 5 with the host's EINTR (the chosen error
    // number is not used). WhenFired can make the break arrive.
    kInterruption,
    // The machine stops before the operation: it and every operation after
    // it fail with the chosen error number and reach nothing, not even a
    // close, so the disk inside stays as the crash found it (for a crash
    // image: MemoryDisk::Crash).
    kCrash,
  };

  // One operation as it was made, for reports and for choosing fault points.
  struct Operation {
    // "open", "read", "write", "append", "seek", "size", "truncate",
    // "lock", "sync", "samefile", "close", "rename", "remove",
    // "syncdirectory", "kindof", "kindofopen", "mayreplace", "owner",
    // "copyattributes", "list", "checkopen", "checknamechange"
    std::string kind;
    std::string path;  // the file (for "list" the directory) the operation was made on
    // For an "open" (and a "checkopen"): what the file was opened for,
    // which tells a creation from the opening of an existing file.
    OpenMode mode = OpenMode::kRead;
    // The second path: the new name of a rename, the other file of a
    // samefile, the file whose attributes are copied.
    std::string other = {};
  };

  // One wrapped around another is given it as a Disk&, as ForwardingDisk
  // says.
  explicit FaultInjectingDisk(Disk& inner) : ForwardingDisk(inner) {}

  // Makes operation number `index` fail; 0 injects nothing.
  void FailAt(std::uint64_t index, ErrorNumber error, Fault fault = Fault::kError);
  // Done when the chosen operation is reached, before it fails: what comes
  // with the failure, such as the break whose arrival cuts a wait short.
  void WhenFired(std::function<void()> when_fired) { when_fired_ = std::move(when_fired); }
  // The cause an injected error carries: the host's errno value that gives
  // the error number (ENOENT for 2 and 3, EMFILE for 4, EACCES for 5, EEXIST
  // for 80, ENOSPC for 101, EINTR for an interruption), "not open" for 103,
  // none for 100 (the disk's own condition), EIO for every other number.
  static Cause InjectedCause(ErrorNumber error);
  const std::vector<Operation>& operations() const { return operations_; }
  // Calls `watch` with each operation as it is counted, before it is made
  // or failed: for a test that notes what else stood at each operation.
  void WatchOperations(std::function<void(const Operation&)> watch) { watch_ = std::move(watch); }
  // True once the chosen operation has been reached (for kCrash: the
  // machine has stopped).
  bool fault_fired() const { return fired_; }

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<FileKind> KindOf(std::string_view path) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Result<bool> OwnedByThisUser(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  Result<bool> MayReplace(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;
  Status CheckOpen(std::string_view path, OpenMode mode) override;
  Status CheckNameChange(std::string_view path) override;

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) override;
  Status Sync(FileHandle file) override;
  Result<FileKind> KindOfOpen(FileHandle file) override;
  Status CopyAttributes(FileHandle file, FileHandle from) override;
  Status Close(FileHandle file) override;

 private:
  // Records the operation; true when it is to fail: the chosen one, and
  // every one after a crash.
  bool Count(std::string kind, std::string path, OpenMode mode = OpenMode::kRead, std::string other = {});
  bool crashed() const { return fired_ && fault_ == Fault::kCrash; }
  // The injected failure.
  Status Injected() const {
    return fault_ == Fault::kInterruption ? Status(kAccessDenied, HostCause(EINTR))
                                          : Status(error_, InjectedCause(error_));
  }
  std::string PathOf(FileHandle file) const;

  std::uint64_t fail_at_ = 0;
  ErrorNumber error_ = kNoError;
  Fault fault_ = Fault::kError;
  bool fired_ = false;
  std::function<void()> when_fired_;
  std::vector<Operation> operations_;
  std::function<void(const Operation&)> watch_;
  std::vector<std::pair<FileHandle, std::string>> paths_;
};

}  // namespace platform
