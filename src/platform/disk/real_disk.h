#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/standard_streams.h"

namespace platform {

// The host's file system with DOS semantics: backslashes read as "/", a
// missing name found again under another letter case, files without any write
// bit treated as read-only (also for root), directories refused as files,
// host errors reported as DOS error numbers. Pipes, FIFOs and terminals are
// read and written in sequence; locks are the host's advisory flock locks.
// Every write goes to the host at once (a text file's buffer is its
// TextWriter's). Every failure carries the errno value of the host call that
// failed as its cause.
class RealDisk : public Disk {
 public:
  // Relative paths are taken from `working_directory`. The standard streams
  // in `closed` were closed when the program started: reading or writing
  // them fails with 103, whatever stands in their place now.
  explicit RealDisk(std::filesystem::path working_directory = ".", ClosedStandardStreams closed = {});
  ~RealDisk() override;
  RealDisk(const RealDisk&) = delete;
  RealDisk& operator=(const RealDisk&) = delete;

  Result<FileHandle> Open(std::string_view path, OpenMode mode) override;
  Result<FileKind> KindOf(std::string_view path) override;
  Result<bool> SameFile(std::string_view path, std::string_view other) override;
  Result<bool> OwnedByThisUser(std::string_view path) override;
  Status Rename(std::string_view from, std::string_view to) override;
  // Root may replace any name of a sticky directory; so may a process with
  // CAP_FOWNER, which is not asked for: it is told no, and a caller that
  // writes in place then does no harm.
  Result<bool> MayReplace(std::string_view path) override;
  Status Remove(std::string_view path) override;
  Status SyncDirectoryOf(std::string_view path) override;
  Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) override;
  // What the open would meet, asked with stat() and faccessat() for the
  // process's effective ids: what the host checks when the file is opened,
  // and the checks that Open makes itself.
  Status CheckOpen(std::string_view path, OpenMode mode) override;
  Status CheckNameChange(std::string_view path) override;
  // The host path after the letter-case lookup: a relative path with the
  // disk's working directory in front, unless that is ".".
  std::string HostPath(std::string_view dos_path) const override;

  Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) override;
  Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) override;
  Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) override;
  Status Seek(FileHandle file, std::uint64_t offset) override;
  Result<std::uint64_t> Size(FileHandle file) override;
  Status Truncate(FileHandle file, std::uint64_t size) override;
  // LOCK_EX or LOCK_SH of flock().
  Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) override;
  // The holder as /proc/locks lists it (Linux): the process that took the
  // flock lock, as seen from this process's PID namespace. Nothing where
  // there is no /proc/locks, when the entry names no process this process
  // can see (0), when no one holds the lock now, or where the file's device
  // as the host lists it differs from what stat() says (some overlay file
  // systems).
  Result<std::optional<int>> LockHolder(FileHandle file) override;
  Status Sync(FileHandle file) override;
  // A terminal as isatty() tells it of a character device; a standard
  // stream closed at the start has no kind (error 103).
  Result<FileKind> KindOfOpen(FileHandle file) override;
  // The extended attributes as flistxattr() lists them, copied with
  // fgetxattr() and fsetxattr(): the ACL is system.posix_acl_access among
  // them. A file system without them has none to copy.
  Status CopyAttributes(FileHandle file, FileHandle from) override;
  Status Close(FileHandle file) override;

  // The host path under the exact names of the DOS path.
  std::string ExactHostPath(std::string_view dos_path) const;
  // The host path after the letter-case lookup, as the disk opens it: the
  // working directory always in front of a relative path.
  std::string LookUpHostPath(std::string_view dos_path) const;

 private:
  // Where the writes to a file go.
  enum class WritePlace {
    kAtOffset,  // at the file's offset
    kAtEnd,     // O_APPEND: at the end, wherever that is then
  };
  struct OpenFile {
    int fd = -1;
    bool standard = false;  // standard input or output: never closed
    // -1 for a standard stream closed at the start.
    bool sequential = false;  // no positions: read and written in sequence
    WritePlace writes = WritePlace::kAtOffset;
    // Where the next read or write of a file goes. Reads and writes name it
    // themselves, so positioning costs no system call.
    std::uint64_t offset = 0;
    // The directory whose new entry the file is, until a sync has put that
    // entry on stable storage; empty for a file that was there before.
    std::string new_in_directory;
  };
  Result<OpenFile*> Find(FileHandle file);
  // After a sync of `directory`: the new entries of the files open in it
  // are on stable storage, so their first syncs need not sync it again.
  void NamesSynced(const std::string& directory);
  // Writes `data` at the file's offset; a full disk gives a short count, and
  // returns its cause with the count.
  static Result<std::size_t> WriteThrough(OpenFile& file, std::span<const std::byte> data);
  // Sets or clears O_APPEND on the file's descriptor.
  static Status PlaceWrites(OpenFile& file, WritePlace place);
  // Open() for OpenMode::kWriteInPlace, once the name has passed the checks
  // that every open makes.
  Result<FileHandle> OpenInPlace(std::string_view path);
  // CheckOpen() for OpenMode::kWriteInPlace.
  Status CheckOpenInPlace(std::string_view path);
  // The host path of a name that Rename, Remove and the queries are given,
  // found as an open finds it; error 2 for the empty name and a NUL.
  Result<std::string> NamedHostPath(std::string_view dos_path) const;

  std::filesystem::path working_directory_;
  ClosedStandardStreams closed_;
  std::map<FileHandle, OpenFile> files_;
  FileHandle next_handle_ = 1;
};

}  // namespace platform
