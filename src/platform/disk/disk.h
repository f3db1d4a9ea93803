#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// How a file is opened.
enum class OpenMode {
  kRead,                // existing file, reading only
  kReadPlain,           // an existing plain file under this very name, reading
                        // only: never through a symbolic link, and never
                        // waiting for a FIFO's other end; a link, FIFO,
                        // device or directory there is error 5
  kReadWrite,           // existing file, reading and writing
  kCreateNewReadWrite,  // a file not there yet, reading and writing (record
                        // files); a name already taken, also in another
                        // letter case, is error 80 and the file stays as it is
  kCreateWrite,         // new or emptied file, writing only (text files)
  kCreateNewWrite,      // a file not there yet, writing only; a name
                        // already taken, also in another letter case or by
                        // a symbolic link, is error 80. Its first Sync puts
                        // its name on stable storage too (its directory is
                        // synced)
  kCreateTemporary,     // as kCreateNewWrite, for a temporary that a rename
                        // puts in another file's place: nothing relies on
                        // its own name, so its first Sync syncs its bytes
                        // only, and the sync of the directory after the
                        // rename puts the name it then has on the disk
  kWriteInPlace,        // a plain file to be written over where it stands,
                        // reading and writing, never emptied by the open;
                        // created when missing. A name that is a symbolic
                        // link is followed only when the link belongs to this
                        // process's user or to the owner of its directory
                        // (else error 5), as the host's protected_symlinks
                        // rule has it; the open never waits, and anything but
                        // a plain file is error 5
};

// True for the modes that make a file only where its name is not taken.
constexpr bool CreatesOnlyNew(OpenMode mode) {
  return mode == OpenMode::kCreateNewReadWrite || mode == OpenMode::kCreateNewWrite ||
         mode == OpenMode::kCreateTemporary;
}

// What a name on the disk stands for, or an open file is.
enum class FileType {
  kMissing,  // nothing, or a symbolic link that leads nowhere
  kRegular,  // a plain file
  kDirectory,
  kFifo,             // a named or unnamed pipe
  kCharacterDevice,  // a terminal, /dev/null and the like
  kOther,            // a socket, a block device; also the standard streams
                     // when asked for by the empty name, which is no name in
                     // any directory
};

// What a path or an open file is: the type of what it leads to, links
// followed, and whether the name itself is a symbolic link.
struct FileKind {
  FileType type = FileType::kMissing;
  bool symbolic_link = false;
  // For an open file: no name leads to it any more (its last name was
  // removed while it was open).
  bool removed = false;
  // For an open file: more than one name leads to it (hard links), so that
  // a file put in the place of one name would leave the others showing the
  // old bytes.
  bool more_names = false;
  // For an open file: a terminal, where a read waits for someone to type.
  // Other character devices (/dev/null) are none.
  bool terminal = false;

  friend bool operator==(const FileKind&, const FileKind&) = default;
};

// Whether taking a lock waits for its holder to let it go.
enum class LockWait {
  kNoWait,
  kWait,
};

// Which lock of a file is taken.
enum class LockMode {
  // Held by one open file alone: others wait for it, and it waits for
  // every other lock. A run that changes the file takes it.
  kExclusive,
  // Held by any number of open files at once, and only an exclusive lock
  // waits for it: a run that reads the file and changes nothing takes it,
  // so that a run that would change it waits until the reading is done.
  kShared,
};

// Identifies an open file of one Disk.
using FileHandle = int;

// How the disks report what they do. Paths are DOS paths as configured
// (backslashes, any letter case). An empty path is the standard input when
// opened for reading and the standard output otherwise. Every failure is
// reported as a DOS error number with its cause: the host's errno value where
// a call of the host failed, else the condition that the disk found itself
// (see Cause). An open or read that blocks (a pipe, a FIFO, a terminal) and a
// lock that waits fail with the host's EINTR (error 5) when a break or a
// stop signal arrives; the terminal's PendingBreak tells which.

// The names of a disk: opening a name, what a name stands for, replacing a
// file whole by a rename, removing one, the entries of a directory. Each path
// is found as an open finds it (backslashes, letter case). OwnedByThisUser,
// Rename, MayReplace, Remove and SyncDirectoryOf take the empty name and a
// name with a NUL for error 2.
class FileNames {
 public:
  virtual ~FileNames() = default;

  // A handle for what the name leads to, for the calls of OpenFiles.
  virtual Result<FileHandle> Open(std::string_view path, OpenMode mode) = 0;
  // What `path` names now; a missing name or directory is no error.
  virtual Result<FileKind> KindOf(std::string_view path) = 0;
  // True when both paths name one existing file, however they are spelled
  // (letter case, links, "."); false when either is missing or empty.
  virtual Result<bool> SameFile(std::string_view path, std::string_view other) = 0;
  // True when the name `path` itself (a link, not what it leads to) belongs
  // to this process's user; false when it is missing.
  virtual Result<bool> OwnedByThisUser(std::string_view path) = 0;
  // Gives the file `from` the name `to` in one step: `to`, when it is there,
  // is replaced at once, never missing in between; an existing name that
  // equals `to` but for letter case is the one replaced. Both must be in one
  // directory (else error 5). A directory, or a `to` that is a read-only file
  // (no write bit), is error 5 and stays as it is. Durable only once the
  // directory is synced (SyncDirectoryOf).
  virtual Status Rename(std::string_view from, std::string_view to) = 0;
  // Whether this process may put another file in the place of `path` by a
  // rename: it may make names (create, rename, remove) in the directory, and
  // where the directory is sticky (as /tmp is), `path` is missing, or it or
  // the directory belongs to the process's user, or the process is root. A
  // missing directory is error 3.
  virtual Result<bool> MayReplace(std::string_view path) = 0;
  // Takes the name of a file out of its directory; open handles of the file
  // keep working. A read-only file or a directory is error 5. Durable only
  // once the directory is synced.
  virtual Status Remove(std::string_view path) = 0;
  // Puts the entries of the directory that holds `path` on stable storage:
  // the names that renames, removals and creations there gave or took. The
  // name itself need not be there. A directory that cannot be opened is its
  // error (3 when missing, 5 when it may not be read); a failed sync is 101.
  virtual Status SyncDirectoryOf(std::string_view path) = 0;
  // The names of the entries of a directory, files and directories alike,
  // spelled as the directory holds them, without "." and "..", in byte
  // order. The directory is found as an open finds a file's directory (in
  // any letter case); an empty path is the current directory. A directory
  // that is not there, or a file in its place, is error 3, as is a name with
  // a NUL.
  virtual Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) = 0;
  // What Open(path, mode) would answer now, found without opening anything
  // and without changing anything: ok when it would give a handle, else
  // the error it would give, with its cause. An open that would wait (a
  // FIFO's other end) is ok. Asked by a disk that keeps what a run writes
  // away from the files (OverlayDisk), for the answer the run would get.
  virtual Status CheckOpen(std::string_view path, OpenMode mode) = 0;
  // What the directory of `path` would answer now to a change of the name
  // `path`, found without changing anything: ok when this process may
  // make, replace or remove it there, else the error that Rename or Remove
  // would give for the directory (3 when it is missing; the host's EACCES
  // or EROFS where no names may be made there; EPERM for a file of another
  // user in a sticky directory). What Rename and Remove refuse for the
  // file itself (a directory, a read-only file) is not asked.
  virtual Status CheckNameChange(std::string_view path) = 0;
  // The path on the host that a DOS path stands for, as the reports on the
  // standard error name a file: every "\" read as "/", a missing name found
  // again under another letter case, a name that is not there as
  // configured. An empty path gives an empty string: which standard stream
  // it stands for is for the caller to say. "." gives the current directory
  // as the host names it from its root, where the disk knows it.
  virtual std::string HostPath(std::string_view dos_path) const = 0;
};

// What is done with a file once it is open, through the handle that
// FileNames::Open gave.
class OpenFiles {
 public:
  virtual ~OpenFiles() = default;

  // Reads up to buffer.size() bytes at the file's position; 0 at the end.
  virtual Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) = 0;
  // Writes at the file's position and returns how many bytes were written;
  // fewer than given means the disk is full. A short count carries the
  // host's reason as its cause when the host gave one (no space left, the
  // file-size limit). Nothing is held back: the bytes are the host's when
  // the call returns (a buffer is the caller's, see TextWriter).
  virtual Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) = 0;
  // Writes `data` with one write at the file's current end, wherever its
  // position stands, so that nothing another process appended in between is
  // overwritten. Counts as Write does; the position is left unknown.
  virtual Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) = 0;
  virtual Status Seek(FileHandle file, std::uint64_t offset) = 0;
  virtual Result<std::uint64_t> Size(FileHandle file) = 0;
  virtual Status Truncate(FileHandle file, std::uint64_t size) = 0;
  // Takes the advisory lock of the file in `mode`, held until it is
  // closed; a lock of the file that this handle holds already is changed to
  // `mode`. True when taken; false when someone else holds a lock that
  // keeps it and `wait` is kNoWait. Others who take no lock are not
  // hindered.
  virtual Result<bool> Lock(FileHandle file, LockMode mode, LockWait wait) = 0;
  // The process id of whoever holds the file's lock (see Lock), when the
  // host can tell; nothing when it cannot, or when nobody holds it any more.
  virtual Result<std::optional<int>> LockHolder(FileHandle file) = 0;
  // Puts everything written to the file on stable storage, and the name of
  // a file that the open created; nothing to do for the standard streams,
  // pipes and terminals. A failure is error 101.
  virtual Status Sync(FileHandle file) = 0;
  // What the open file is (never a link: the handle is what the link led
  // to), with how many names lead to it and whether it is a terminal.
  virtual Result<FileKind> KindOfOpen(FileHandle file) = 0;
  // Gives the open file what the open file `from` carries besides its
  // bytes: its owner and group as far as the process may give them away
  // (else they stay the process's own, without error), its permission bits,
  // and every extended attribute, its ACL with them (an attribute the file
  // has and `from` has not is taken off). Meant for a replacement made
  // under another name, right after its creation, before anything is
  // written to it. An attribute that cannot be given is its host's error;
  // a standard stream is error 5.
  virtual Status CopyAttributes(FileHandle file, FileHandle from) = 0;
  // Releases the handle, also when it reports an error.
  virtual Status Close(FileHandle file) = 0;
};

// Everything the program does with files goes through this interface, so it
// can be mocked out for tests: a real implementation on the host's file
// system (RealDisk), one in memory and a wrapper that makes chosen
// operations fail (platform/testing), and wrappers that hand most calls on
// to another disk (ForwardingDisk). The calls for names and for open files
// are declared apart, in FileNames and OpenFiles.
class Disk : public FileNames, public OpenFiles {};

// The error of a write that the disk took only in part: 101, with the cause
// that came with the short count, or "short write" when none did.
inline Status ShortWriteStatus(Cause cause) {
  return Status(kDiskWriteError, cause == Cause::kNone ? Cause::kShortWrite : cause);
}

// Spans over text held in strings, for the byte-oriented calls above.
inline std::span<const std::byte> AsBytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace platform
