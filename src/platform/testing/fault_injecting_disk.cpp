/*
 * Counts each operation before it is made and decides there whether it goes to the wrapped disk or
 * comes back as an injected failure. An override hands its name and paths to Count; on true it
 * returns Injected() and leaves the disk inside alone, except that a short write, a waiting lock
 * under kLockHeld and a close without a crash still reach it. operations_ is both log and counter,
 * so fault numbers run over the whole life of the object. paths_ leads from an open handle back to
 * its path, since operations on a handle are given no name.
 */
#include "platform/testing/fault_injecting_disk.h"

#include <algorithm>
#include <cerrno>

namespace platform {

// The index is compared with the count since construction, not since this call: after two
// operations, 3 means the next one and 2 is never reached again. Clearing fired_ also ends a
// crash, so operations reach the disk inside again.
void FaultInjectingDisk::FailAt(std::uint64_t index, ErrorNumber error, Fault fault) {
  fail_at_ = index;
  error_ = error;
  fault_ = fault;
  fired_ = false;
}

Cause FaultInjectingDisk::InjectedCause(ErrorNumber error) {
  switch (error) {
    case kNoError:
    case kDiskReadError:
      return Cause::kNone;
    case kFileNotFound:
    case kPathNotFound:
      return HostCause(ENOENT);
    case kTooManyOpenFiles:
      return HostCause(EMFILE);
    case kAccessDenied:
      return HostCause(EACCES);
    case kFileExists:
      return HostCause(EEXIST);
    case kDiskWriteError:
      return HostCause(ENOSPC);
    case kFileNotOpen:
      return Cause::kNotOpen;
    default:
      return HostCause(EIO);
  }
}

bool FaultInjectingDisk::Count(std::string kind, std::string path, OpenMode mode, std::string other) {
  // Recorded before the comparison below, so size() is this operation's own number, counted from
  // 1; a fail_at_ of 0 therefore never matches.
  operations_.push_back({std::move(kind), std::move(path), mode, std::move(other)});
  if (watch_) {
    // The reference points into operations_, which may move its elements when it grows, so a
    // watcher has to copy what it wants to keep beyond the call.
    watch_(operations_.back());
  }
  // After a crash, later operations are still logged and watched but fail here, ahead of the
  // comparison, so when_fired_ is not called a second time.
  if (crashed()) {
    return true;
  }
  if (operations_.size() != fail_at_) {
    return false;
  }
  // Set before the callback, so that code run by when_fired_ already sees fault_fired() as true.
  fired_ = true;
  if (when_fired_) {
    when_fired_();
  }
  return true;
}

namespace {

// The count of a write cut short by a full disk, as the host reports it.
Result<std::size_t> ShortOf(Result<std::size_t> written) {
  // A failure of the disk inside passes unchanged; a success stays ok and keeps its count, with
  // the cause added beside it.
  if (!written.ok()) {
    return written;
  }
  return Result<std::size_t>(*written, HostCause(ENOSPC));
}

}  // namespace

std::string FaultInjectingDisk::PathOf(FileHandle file) const {
  auto it =
      std::find_if(paths_.begin(), paths_.end(), [file](const auto& entry) { return entry.first == file; });
  // The path is empty for a handle that was not opened through this object or is already closed;
  // the operation is still counted.
  return it == paths_.end() ? std::string() : it->second;
}

Result<FileHandle> FaultInjectingDisk::Open(std::string_view path, OpenMode mode) {
  if (Count("open", std::string(path), mode)) {
    return Injected();
  }
  auto handle = inner().Open(path, mode);
  if (handle.ok()) {
    paths_.emplace_back(*handle, std::string(path));
  }
  return handle;
}

Result<std::size_t> FaultInjectingDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  if (Count("read", PathOf(file))) {
    return Injected();
  }
  return inner().Read(file, buffer);
}

Result<std::size_t> FaultInjectingDisk::Write(FileHandle file, std::span<const std::byte> data) {
  if (Count("write", PathOf(file))) {
    if (fault_ == Fault::kShortWrite) {
      // Integer division rounds down: of 10 bytes 5 are stored, of 1 byte none. The half goes to
      // the disk inside, so the file really changes.
      return ShortOf(inner().Write(file, data.first(data.size() / 2)));
    }
    return Injected();
  }
  return inner().Write(file, data);
}

Result<std::size_t> FaultInjectingDisk::Append(FileHandle file, std::span<const std::byte> data) {
  if (Count("append", PathOf(file))) {
    if (fault_ == Fault::kShortWrite) {
      return ShortOf(inner().Append(file, data.first(data.size() / 2)));
    }
    return Injected();
  }
  return inner().Append(file, data);
}

Status FaultInjectingDisk::Seek(FileHandle file, std::uint64_t offset) {
  if (Count("seek", PathOf(file))) {
    return Injected();
  }
  return inner().Seek(file, offset);
}

Result<std::uint64_t> FaultInjectingDisk::Size(FileHandle file) {
  if (Count("size", PathOf(file))) {
    return Injected();
  }
  return inner().Size(file);
}

Status FaultInjectingDisk::Truncate(FileHandle file, std::uint64_t size) {
  if (Count("truncate", PathOf(file))) {
    return Injected();
  }
  return inner().Truncate(file, size);
}

Result<bool> FaultInjectingDisk::Lock(FileHandle file, LockMode mode, LockWait wait) {
  if (Count("lock", PathOf(file))) {
    // Held by someone else: a lock that waits would wait for it, and is
    // then taken from the disk inside, as when the other let it go.
    if (fault_ == Fault::kLockHeld) {
      return wait == LockWait::kNoWait ? Result<bool>(false) : inner().Lock(file, mode, wait);
    }
    return Injected();
  }
  return inner().Lock(file, mode, wait);
}

Status FaultInjectingDisk::Sync(FileHandle file) {
  if (Count("sync", PathOf(file))) {
    return Injected();
  }
  return inner().Sync(file);
}

// Named by the first path: the file that is about to be created.
Result<bool> FaultInjectingDisk::SameFile(std::string_view path, std::string_view other) {
  if (Count("samefile", std::string(path), OpenMode::kRead, std::string(other))) {
    return Injected();
  }
  return inner().SameFile(path, other);
}

Status FaultInjectingDisk::Close(FileHandle file) {
  // Counted before crashed() is asked, because this close may itself be the operation at which the
  // machine stops.
  bool fail = Count("close", PathOf(file));
  // A stopped machine closes nothing: the disk inside keeps its state.
  if (crashed()) {
    return Injected();
  }
  // The handle is released either way, as a failed close does on the host.
  Status status = inner().Close(file);
  // PathOf takes the first match, so an entry left here would give the old path when the disk
  // inside hands out the same handle again.
  std::erase_if(paths_, [file](const auto& entry) { return entry.first == file; });
  return fail ? Injected() : status;
}

Status FaultInjectingDisk::Rename(std::string_view from, std::string_view to) {
  if (Count("rename", std::string(from), OpenMode::kRead, std::string(to))) {
    return Injected();
  }
  return inner().Rename(from, to);
}

Status FaultInjectingDisk::Remove(std::string_view path) {
  if (Count("remove", std::string(path))) {
    return Injected();
  }
  return inner().Remove(path);
}

Status FaultInjectingDisk::SyncDirectoryOf(std::string_view path) {
  if (Count("syncdirectory", std::string(path))) {
    return Injected();
  }
  return inner().SyncDirectoryOf(path);
}

Result<FileKind> FaultInjectingDisk::KindOf(std::string_view path) {
  if (Count("kindof", std::string(path))) {
    return Injected();
  }
  return inner().KindOf(path);
}

Result<FileKind> FaultInjectingDisk::KindOfOpen(FileHandle file) {
  if (Count("kindofopen", PathOf(file))) {
    return Injected();
  }
  return inner().KindOfOpen(file);
}

Result<bool> FaultInjectingDisk::MayReplace(std::string_view path) {
  if (Count("mayreplace", std::string(path))) {
    return Injected();
  }
  return inner().MayReplace(path);
}

Result<bool> FaultInjectingDisk::OwnedByThisUser(std::string_view path) {
  if (Count("owner", std::string(path))) {
    return Injected();
  }
  return inner().OwnedByThisUser(path);
}

Status FaultInjectingDisk::CopyAttributes(FileHandle file, FileHandle from) {
  if (Count("copyattributes", PathOf(file), OpenMode::kRead, PathOf(from))) {
    return Injected();
  }
  return inner().CopyAttributes(file, from);
}

Result<std::vector<std::string>> FaultInjectingDisk::ListDirectory(std::string_view dos_directory) {
  if (Count("list", std::string(dos_directory))) {
    return Injected();
  }
  return inner().ListDirectory(dos_directory);
}

Status FaultInjectingDisk::CheckOpen(std::string_view path, OpenMode mode) {
  if (Count("checkopen", std::string(path), mode)) {
    return Injected();
  }
  return inner().CheckOpen(path, mode);
}

Status FaultInjectingDisk::CheckNameChange(std::string_view path) {
  if (Count("checknamechange", std::string(path))) {
    return Injected();
  }
  return inner().CheckNameChange(path);
}

}  // namespace platform
