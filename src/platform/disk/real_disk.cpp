#include "platform/disk/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/ascii.h"
#include "platform/host_failure.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `name` but for the case of
// ASCII letters; the first in byte order when there are several.
std::optional<std::string> CaseVariant(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (EqualIgnoringAsciiCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  closedir(dir);
  return best;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return path.substr(0, slash);
}

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadPlain:
      return O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreateNewReadWrite:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kCreateWrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kCreateNewWrite:
    case OpenMode::kCreateTemporary:
      // O_EXCL alone already fails on a link and on a FIFO; the two others
      // say so to whoever reads the flags of a temporary's open.
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
    case OpenMode::kWriteInPlace:
      return O_RDWR | O_CREAT | O_NONBLOCK;
  }
  return O_RDONLY;
}

// Syncs the entries of an open directory and closes it; a failure is 101.
Status SyncDirectoryDescriptor(int directory) {
  int result;
  do {
    result = fsync(directory);
  } while (result != 0 && errno == EINTR);
  int error = errno;
  close(directory);
  // Some file systems keep no separate directory data to sync.
  if (result != 0 && error != EINVAL && error != EROFS) {
    return Status(kDiskWriteError, HostCause(error));
  }
  return {};
}

// The failure of a call on the open file's descriptor: a standard stream
// that was closed at the start has none.
Status FailureOn(int fd, int host_errno) {
  return fd < 0 ? Status(kFileNotOpen, Cause::kClosedAtStart) : HostFailure(host_errno);
}

// `path` with every run of slashes made one: a directory configured with a
// slash at its end still gets the backslash that joins it to a name.
std::string WithSingleSlashes(std::string path) {
  auto doubled = std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; });
  path.erase(doubled, path.end());
  return path;
}

}  // namespace

RealDisk::RealDisk(std::filesystem::path working_directory, ClosedStandardStreams closed)
    : working_directory_(std::move(working_directory)), closed_(closed) {}

RealDisk::~RealDisk() {
  for (auto& [handle, file] : files_) {
    if (!file.standard) {
      close(file.fd);
    }
  }
}

std::string RealDisk::ExactHostPath(std::string_view dos_path) const {
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  return working_directory_.string() + "/" + path;
}

std::string RealDisk::HostPath(std::string_view dos_path) const {
  if (dos_path.empty()) {
    return {};
  }
  // The current directory itself, as a report names the place it looked in.
  if (dos_path == ".") {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(working_directory_, error);
    if (error) {
      return working_directory_.string();
    }
    std::string shown = absolute.lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') {
      shown.pop_back();
    }
    return shown;
  }
  // A NODEPATH that ends in "/" gets its backslash all the same: the path
  // it makes opens as well, and a report shows it with one slash.
  std::string resolved = WithSingleSlashes(LookUpHostPath(dos_path));
  // Reports name a file in the current directory as the user gave it.
  if (dos_path[0] != '/' && dos_path[0] != '\\' && working_directory_ == "." && resolved.starts_with("./")) {
    resolved.erase(0, 2);
  }
  return resolved;
}

std::string RealDisk::LookUpHostPath(std::string_view dos_path) const {
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  std::string resolved;
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    start = 1;
  } else {
    resolved = working_directory_.string();
  }
  // Each component of the configured path is looked up on its own: DOS data
  // copied to Linux often has other letter case than the configuration.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      slash = path.size();
    }
    std::string component = path.substr(start, slash - start);
    std::string candidate = resolved + "/" + component;
    if (!component.empty() && component != "." && component != ".." && !EntryExists(candidate)) {
      if (auto variant = CaseVariant(resolved, component)) {
        candidate = resolved + "/" + *variant;
      }
    }
    resolved = std::move(candidate);
    start = slash + 1;
  }
  return resolved;
}

Result<FileHandle> RealDisk::Open(std::string_view path, OpenMode mode) {
  if (path.empty()) {
    FileHandle handle = next_handle_++;
    OpenFile& file = files_[handle];
    bool reads = mode == OpenMode::kRead || mode == OpenMode::kReadPlain;
    // A stream closed at the start has /dev/null in its place now, which
    // must not pass for it.
    bool closed = reads ? closed_.input : closed_.output;
    file.fd = closed ? -1 : reads ? kStandardInput : kStandardOutput;
    file.standard = true;
    file.sequential = true;
    return handle;
  }
  // A name with a NUL in it names no file; it is never cut at the NUL.
  if (path.find('\0') != std::string_view::npos) {
    return Result<FileHandle>::Error(kFileNotFound, Cause::kNulInName);
  }
  // An open may wait (a FIFO waits for its other end): a break that has
  // come already ends the run here rather than after the wait.
  if (PendingStopSignal() != 0) {
    return HostFailure(EINTR);
  }
  if (mode == OpenMode::kWriteInPlace) {
    return OpenInPlace(path);
  }

  bool creates = mode != OpenMode::kRead && mode != OpenMode::kReadPlain && mode != OpenMode::kReadWrite;
  bool creates_new = CreatesOnlyNew(mode);
  std::string host_path = ExactHostPath(path);
  struct stat info;
  // Creating empties the file, so a read-only file or a directory must be
  // turned away before. Opening an existing file changes nothing, so there
  // the file is looked at once it is open, which costs no extra lookup.
  bool new_name = false;
  if (creates) {
    if (stat(host_path.c_str(), &info) != 0) {
      host_path = LookUpHostPath(path);
    }
    new_name = stat(host_path.c_str(), &info) != 0;
    if (!new_name) {
      if (S_ISDIR(info.st_mode)) {
        return Result<FileHandle>::Error(kAccessDenied, HostCause(EISDIR));
      }
      if ((info.st_mode & 0222) == 0) {
        return Result<FileHandle>::Error(kAccessDenied, Cause::kReadOnlyAttribute);
      }
      // A new file's name is taken, maybe in another letter case: by
      // someone who created it since it was found missing.
      if (creates_new) {
        return Result<FileHandle>::Error(kFileExists, HostCause(EEXIST));
      }
    }
  }
  auto open_path = [mode](const std::string& file) {
    WakeUpsWhileBlocked wake_ups;
    int fd;
    do {
      fd = open(file.c_str(), OpenFlags(mode) | O_CLOEXEC | O_NOCTTY, 0666);
      // Opening a FIFO waits for its other end; a break ends the wait.
    } while (fd < 0 && errno == EINTR && PendingStopSignal() == 0);
    return fd;
  };
  int fd = open_path(host_path);
  if (fd < 0 && errno == EINTR) {
    return HostFailure(EINTR);
  }
  if (fd < 0 && !creates && (errno == ENOENT || errno == ENOTDIR)) {
    // Not there under its exact name: DOS data copied to Linux often has
    // another letter case than the configuration.
    int exact_error = errno;
    std::string variant = LookUpHostPath(path);
    if (variant != host_path) {
      host_path = std::move(variant);
      fd = open_path(host_path);
      if (fd < 0 && errno == EINTR) {
        return HostFailure(EINTR);
      }
    } else {
      errno = exact_error;
    }
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && !IsDirectory(ParentOf(host_path))) {
      return Result<FileHandle>::Error(kPathNotFound, HostCause(error));
    }
    return HostFailure(error);
  }
  bool sequential = false;
  if (fstat(fd, &info) == 0) {
    // A directory is no file; a file without any write bit carries the DOS
    // read-only attribute and stays untouched even for root, whom the host
    // would let write.
    bool read_only = mode != OpenMode::kRead && mode != OpenMode::kReadPlain && (info.st_mode & 0222) == 0;
    if (S_ISDIR(info.st_mode) || read_only) {
      close(fd);
      return Result<FileHandle>::Error(kAccessDenied,
                                       S_ISDIR(info.st_mode) ? HostCause(EISDIR) : Cause::kReadOnlyAttribute);
    }
    if (mode == OpenMode::kReadPlain && !S_ISREG(info.st_mode)) {
      close(fd);
      return Result<FileHandle>::Error(kAccessDenied, Cause::kNotPlainFile);
    }
    // Pipes, FIFOs, terminals and sockets have no positions to read at.
    sequential = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
  }
  FileHandle handle = next_handle_++;
  OpenFile& file = files_[handle];
  file.fd = fd;
  file.sequential = sequential;
  // A temporary's name is never relied on: the rename that puts it in place
  // is synced with its directory.
  if (new_name && mode != OpenMode::kCreateTemporary) {
    file.new_in_directory = ParentOf(host_path);
  }
  return handle;
}

Result<RealDisk::OpenFile*> RealDisk::Find(FileHandle file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    return Result<OpenFile*>::Error(kFileNotOpen, Cause::kNotOpen);
  }
  return &it->second;
}

Result<std::size_t> RealDisk::WriteThrough(OpenFile& file, std::span<const std::byte> data) {
  std::size_t written = 0;
  // A pipe that nobody reads keeps the write waiting: a stop signal ends
  // the wait, also one that came before the write and was taken already.
  std::optional<WakeUpsWhileBlocked> wake_ups;
  if (file.sequential) {
    wake_ups.emplace();
  }
  while (written < data.size()) {
    const std::byte* first = data.data() + written;
    std::size_t size = data.size() - written;
    ssize_t n = file.sequential || file.writes == WritePlace::kAtEnd
                    ? write(file.fd, first, size)
                    : pwrite(file.fd, first, size, static_cast<off_t>(file.offset));
    if (n < 0 && errno == EINTR) {
      if (file.sequential && StopSignalArrived()) {
        return HostFailure(EINTR);
      }
      continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      return Result<std::size_t>(written, HostCause(errno));  // disk full: a short write
    }
    if (n < 0) {
      return FailureOn(file.fd, errno);
    }
    if (n == 0) {
      return Result<std::size_t>(written, Cause::kShortWrite);
    }
    written += static_cast<std::size_t>(n);
    file.offset += static_cast<std::uint64_t>(n);
  }
  return written;
}

Result<std::size_t> RealDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  ssize_t n;
  std::optional<WakeUpsWhileBlocked> wake_ups;
  if (open_file.sequential) {
    wake_ups.emplace();
  }
  while (true) {
    // A pipe or a terminal may keep the read waiting: a break that came
    // before it ends the run here, one that comes during it ends the read.
    if (open_file.sequential && PendingStopSignal() != 0) {
      return HostFailure(EINTR);
    }
    n = open_file.sequential
            ? read(open_file.fd, buffer.data(), buffer.size())
            : pread(open_file.fd, buffer.data(), buffer.size(), static_cast<off_t>(open_file.offset));
    if (n >= 0 || errno != EINTR) {
      break;
    }
    if (PendingStopSignal() != 0) {
      return HostFailure(EINTR);
    }
  }
  if (n < 0) {
    return FailureOn(open_file.fd, errno);
  }
  open_file.offset += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

Result<std::size_t> RealDisk::Write(FileHandle file, std::span<const std::byte> data) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  // On the host a positioned write to a file in O_APPEND mode still goes
  // to its end.
  Status placed = PlaceWrites(open_file, WritePlace::kAtOffset);
  if (!placed.ok()) {
    return placed;
  }
  return WriteThrough(open_file, data);
}

Status RealDisk::PlaceWrites(OpenFile& file, WritePlace place) {
  // A pipe has no place but its end, and the standard output's flags are
  // shared with whoever started the program.
  if (file.sequential || file.writes == place) {
    return {};
  }
  int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0) {
    return FailureOn(file.fd, errno);
  }
  flags = place == WritePlace::kAtEnd ? flags | O_APPEND : flags & ~O_APPEND;
  if (fcntl(file.fd, F_SETFL, flags) != 0) {
    return FailureOn(file.fd, errno);
  }
  file.writes = place;
  return {};
}

Result<std::size_t> RealDisk::Append(FileHandle file, std::span<const std::byte> data) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  // O_APPEND has the host find the end at the write itself, so a record
  // that someone else appended meanwhile is never overwritten. It stays set
  // for the appends to come.
  Status placed = PlaceWrites(open_file, WritePlace::kAtEnd);
  if (!placed.ok()) {
    return placed;
  }
  return WriteThrough(open_file, data);
}

Result<bool> RealDisk::Lock(FileHandle file, LockMode mode, LockWait wait) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  if (wait == LockWait::kWait && PendingStopSignal() != 0) {
    return HostFailure(EINTR);
  }
  int operation = (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | (wait == LockWait::kNoWait ? LOCK_NB : 0);
  std::optional<WakeUpsWhileBlocked> wake_ups;
  if (wait == LockWait::kWait) {
    wake_ups.emplace();
  }
  while (flock((*found)->fd, operation) != 0) {
    if (errno == EWOULDBLOCK && wait == LockWait::kNoWait) {
      return false;
    }
    if (errno == EINTR) {
      if (PendingStopSignal() != 0) {
        return HostFailure(EINTR);
      }
      continue;
    }
    // A file system that keeps no locks: the run goes on as it would
    // without them.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
      return true;
    }
    return FailureOn((*found)->fd, errno);
  }
  return true;
}

Status RealDisk::Sync(FileHandle file) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  if (open_file.sequential) {
    return {};
  }
  int result;
  do {
    result = fdatasync(open_file.fd);
  } while (result != 0 && errno == EINTR);
  // Whatever keeps the bytes from stable storage leaves the write undone.
  if (result != 0) {
    return Status(kDiskWriteError, HostCause(errno));
  }
  // A file this run created is only found after a crash once its name is on
  // stable storage too, and the name is the directory's.
  if (!open_file.new_in_directory.empty()) {
    int directory = open(open_file.new_in_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be read cannot be synced either; the file
    // is synced, and the host writes the name in its own time.
    if (directory >= 0) {
      Status synced = SyncDirectoryDescriptor(directory);
      if (!synced.ok()) {
        return synced;
      }
      NamesSynced(std::string(open_file.new_in_directory));
    }
    open_file.new_in_directory.clear();
  }
  return {};
}

Result<bool> RealDisk::SameFile(std::string_view path, std::string_view other) {
  struct stat first;
  struct stat second;
  auto look_up = [this](std::string_view dos_path, struct stat& info) -> Result<bool> {
    if (dos_path.empty() || dos_path.find('\0') != std::string_view::npos) {
      return false;
    }
    // As an open finds the file: under its exact name, else under another
    // letter case.
    if (stat(ExactHostPath(dos_path).c_str(), &info) == 0) {
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      return HostFailure(errno);
    }
    if (stat(LookUpHostPath(dos_path).c_str(), &info) == 0) {
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      return HostFailure(errno);
    }
    return false;
  };
  auto found = look_up(path, first);
  if (!found.ok() || !*found) {
    return found;
  }
  auto found_other = look_up(other, second);
  if (!found_other.ok() || !*found_other) {
    return found_other;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Status RealDisk::Seek(FileHandle file, std::uint64_t offset) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  if (open_file.sequential && lseek(open_file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return FailureOn(open_file.fd, errno);
  }
  open_file.offset = offset;
  return {};
}

Result<std::uint64_t> RealDisk::Size(FileHandle file) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  struct stat info;
  if (fstat((*found)->fd, &info) != 0) {
    return FailureOn((*found)->fd, errno);
  }
  return static_cast<std::uint64_t>(info.st_size);
}

Status RealDisk::Truncate(FileHandle file, std::uint64_t size) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  if (ftruncate((*found)->fd, static_cast<off_t>(size)) != 0) {
    return FailureOn((*found)->fd, errno);
  }
  return {};
}

Status RealDisk::Close(FileHandle file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    return Status(kFileNotOpen, Cause::kNotOpen);
  }
  OpenFile open_file = std::move(it->second);
  files_.erase(it);
  // The standard input and output stay open for whoever reads or writes
  // them next.
  if (open_file.standard) {
    return {};
  }
  if (close(open_file.fd) != 0 && errno != EINTR) {
    return HostFailure(errno);
  }
  return {};
}

namespace {

// True when `text` is a number in `base` and nothing else, which is then in
// `value`.
template <typename T>
bool ParsedWhole(std::string_view text, T& value, int base) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The process that holds the flock lock of the file with device `device` and
// inode `inode`, as a line of /proc/locks lists it:
//   "3: FLOCK  ADVISORY  WRITE 4711 08:01:1234567 0 EOF"
// A line with "->" after its number is a process waiting for the lock.
std::optional<int> FlockHolderIn(std::string_view locks, dev_t device, ino_t inode) {
  while (!locks.empty()) {
    const std::size_t line_end = locks.find('\n');
    std::string_view line = locks.substr(0, line_end);
    locks.remove_prefix(line_end == std::string_view::npos ? locks.size() : line_end + 1);
    // The line's first six fields, split at blanks.
    std::string_view fields[6];
    std::size_t taken = 0;
    while (taken < std::size(fields)) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) {
        break;
      }
      line.remove_prefix(start);
      const std::size_t stop = line.find(' ');
      fields[taken++] = line.substr(0, stop);
      line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
    }
    // A waiter ("->" after the number) or a line of another form is none.
    if (taken < std::size(fields) || fields[1] != "FLOCK") {
      continue;
    }
    // "08:01:1234567": the device's major and minor number in hexadecimal,
    // then the inode in decimal.
    const std::string_view where = fields[5];
    const std::size_t first = where.find(':');
    const std::size_t second = first == std::string_view::npos ? first : where.find(':', first + 1);
    int pid = 0;
    unsigned device_major = 0;
    unsigned device_minor = 0;
    unsigned long long number = 0;
    if (second == std::string_view::npos || !ParsedWhole(fields[4], pid, 10) ||
        !ParsedWhole(where.substr(0, first), device_major, 16) ||
        !ParsedWhole(where.substr(first + 1, second - first - 1), device_minor, 16) ||
        !ParsedWhole(where.substr(second + 1), number, 10)) {
      continue;
    }
    if (device_major == major(device) && device_minor == minor(device) && number == inode) {
      // 0: the holder lives outside this process's PID namespace.
      return pid > 0 ? std::optional<int>(pid) : std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<int>> RealDisk::LockHolder(FileHandle file) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  struct stat info;
  if (fstat((*found)->fd, &info) != 0) {
    return FailureOn((*found)->fd, errno);
  }
  // The flock locks are seen by no fcntl query (F_GETLK sees the POSIX
  // locks only), but the host lists them with the process that took them.
  // Read with the host's calls: the C++ streams would bring their locale
  // machinery into every start of the program.
  const int locks = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (locks < 0) {
    return std::optional<int>();
  }
  std::string text;
  char block[4096];
  for (ssize_t n; (n = read(locks, block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(n));
  }
  close(locks);
  return FlockHolderIn(text, info.st_dev, info.st_ino);
}

// Replacing files and the names of directories.

namespace {

// The failure of a host call on a name that left errno at `host_errno`: 3
// when the name's directory is missing too.
Status NameFailure(int host_errno, const std::string& host_path) {
  if (host_errno == ENOENT && !IsDirectory(ParentOf(host_path))) {
    return Status(kPathNotFound, HostCause(host_errno));
  }
  return HostFailure(host_errno);
}

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileType::kRegular;
  }
  if (S_ISDIR(mode)) {
    return FileType::kDirectory;
  }
  if (S_ISFIFO(mode)) {
    return FileType::kFifo;
  }
  if (S_ISCHR(mode)) {
    return FileType::kCharacterDevice;
  }
  return FileType::kOther;
}

// The failure of a host call on a directory that left errno at
// `host_errno`: a missing directory, or a file in its place, is 3.
Status DirectoryFailure(int host_errno) {
  if (host_errno == ENOENT || host_errno == ENOTDIR) {
    return Status(kPathNotFound, HostCause(host_errno));
  }
  return HostFailure(host_errno);
}

// A file that carries the DOS read-only attribute (no write bit); a link
// is not one: replacing or removing it leaves its target alone.
bool IsReadOnlyFile(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0; }

// Why a name may not be replaced or removed: a directory, or a file with
// the read-only attribute.
Status RefusedName(const struct stat& info) {
  return Status(kAccessDenied, S_ISDIR(info.st_mode) ? HostCause(EISDIR) : Cause::kReadOnlyAttribute);
}

// Why the symbolic link at `host_path`, whose lstat() is `link`, is not
// followed to write in place; ok when it may be. The rule of the host's
// protected_symlinks, kept also where it is off: a link is followed when
// its owner is the one who follows it or the one who owns the directory,
// never when a third user planted it.
Status LinkNotFollowed(const std::string& host_path, const struct stat& link) {
  struct stat directory;
  if (stat(ParentOf(host_path).c_str(), &directory) != 0) {
    return DirectoryFailure(errno);
  }
  if (link.st_uid != geteuid() && link.st_uid != directory.st_uid) {
    return Status(kAccessDenied, Cause::kLinkOfAnotherUser);
  }
  return {};
}

// The host's answer to a change of owner or mode that it does not let this
// process make, or that the file system does not keep (FAT, for one, has one
// owner and mode for all its files).
bool NotKeptHere(int host_errno) { return host_errno == EPERM || host_errno == EOPNOTSUPP; }

}  // namespace

Result<std::string> RealDisk::NamedHostPath(std::string_view dos_path) const {
  if (dos_path.empty()) {
    return Result<std::string>::Error(kFileNotFound, HostCause(ENOENT));
  }
  if (dos_path.find('\0') != std::string_view::npos) {
    return Result<std::string>::Error(kFileNotFound, Cause::kNulInName);
  }
  // Each component under its exact name or, when that is missing, under
  // another letter case: also the last, so that an existing case variant
  // is the file replaced or removed.
  return LookUpHostPath(dos_path);
}

Status RealDisk::Rename(std::string_view from, std::string_view to) {
  auto named_from = NamedHostPath(from);
  if (!named_from.ok()) {
    return named_from.status();
  }
  const std::string& from_path = *named_from;
  auto named_to = NamedHostPath(to);
  if (!named_to.ok()) {
    return named_to.status();
  }
  const std::string& to_path = *named_to;
  struct stat info;
  if (lstat(from_path.c_str(), &info) != 0) {
    return NameFailure(errno, from_path);
  }
  if (S_ISDIR(info.st_mode)) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  struct stat from_directory;
  struct stat to_directory;
  if (stat(ParentOf(to_path).c_str(), &to_directory) != 0) {
    return DirectoryFailure(errno);
  }
  if (!S_ISDIR(to_directory.st_mode)) {
    return Status(kPathNotFound, HostCause(ENOTDIR));
  }
  if (stat(ParentOf(from_path).c_str(), &from_directory) != 0) {
    return HostFailure(errno);
  }
  // One directory: one sync of it makes the rename durable.
  if (from_directory.st_dev != to_directory.st_dev || from_directory.st_ino != to_directory.st_ino) {
    return Status(kAccessDenied, HostCause(EXDEV));
  }
  if (lstat(to_path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || IsReadOnlyFile(info))) {
    return RefusedName(info);
  }
  if (rename(from_path.c_str(), to_path.c_str()) != 0) {
    return NameFailure(errno, from_path);
  }
  return {};
}

Status RealDisk::Remove(std::string_view path) {
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return named.status();
  }
  const std::string& host_path = *named;
  struct stat info;
  if (lstat(host_path.c_str(), &info) != 0) {
    return NameFailure(errno, host_path);
  }
  if (S_ISDIR(info.st_mode) || IsReadOnlyFile(info)) {
    return RefusedName(info);
  }
  if (unlink(host_path.c_str()) != 0) {
    return NameFailure(errno, host_path);
  }
  return {};
}

Status RealDisk::SyncDirectoryOf(std::string_view path) {
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return named.status();
  }
  const std::string& host_path = *named;
  const std::string parent = ParentOf(host_path);
  int directory = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return DirectoryFailure(errno);
  }
  Status synced = SyncDirectoryDescriptor(directory);
  if (synced.ok()) {
    NamesSynced(parent);
  }
  return synced;
}

void RealDisk::NamesSynced(const std::string& directory) {
  // A file made in the directory before the sync has its name on the disk
  // now: a list created at the start is found after a crash once the
  // journal's name, made after it beside it, is synced.
  for (auto& entry : files_) {
    if (entry.second.new_in_directory == directory) {
      entry.second.new_in_directory.clear();
    }
  }
}

Result<FileKind> RealDisk::KindOf(std::string_view path) {
  if (path.empty()) {
    return FileKind{FileType::kOther, false};
  }
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return FileKind{};  // a name with a NUL names nothing
  }
  const std::string& host_path = *named;
  struct stat info;
  if (lstat(host_path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileKind{};
    }
    return HostFailure(errno);
  }
  FileKind kind;
  if (S_ISLNK(info.st_mode)) {
    kind.symbolic_link = true;
    if (stat(host_path.c_str(), &info) != 0) {
      // A link to nothing, or to itself round a loop.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        return kind;
      }
      return HostFailure(errno);
    }
  }
  kind.type = TypeOf(info.st_mode);
  return kind;
}

Result<FileKind> RealDisk::KindOfOpen(FileHandle file) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  const int fd = (*found)->fd;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return FailureOn(fd, errno);
  }
  FileKind kind{TypeOf(info.st_mode), false};
  kind.removed = S_ISREG(info.st_mode) && info.st_nlink == 0;
  kind.more_names = info.st_nlink > 1;
  // Only a character device can be a terminal; asking the others costs a
  // call for nothing.
  kind.terminal = S_ISCHR(info.st_mode) && isatty(fd) == 1;
  return kind;
}

Result<FileHandle> RealDisk::OpenInPlace(std::string_view path) {
  std::string host_path = ExactHostPath(path);
  struct stat named;
  if (lstat(host_path.c_str(), &named) != 0) {
    host_path = LookUpHostPath(path);
  }
  const bool exists = lstat(host_path.c_str(), &named) == 0;
  const bool link = exists && S_ISLNK(named.st_mode);
  int flags = OpenFlags(OpenMode::kWriteInPlace) | O_CLOEXEC | O_NOCTTY;
  if (link) {
    if (Status refused = LinkNotFollowed(host_path, named); !refused.ok()) {
      return refused;
    }
  } else {
    // A link put there after the look is not followed, and a name that is
    // missing is taken only by a file of its own.
    flags |= O_NOFOLLOW | (exists ? 0 : O_EXCL);
    if (exists && S_ISDIR(named.st_mode)) {
      return Result<FileHandle>::Error(kAccessDenied, HostCause(EISDIR));
    }
    if (exists && !S_ISREG(named.st_mode)) {
      return Result<FileHandle>::Error(kAccessDenied, Cause::kNotPlainFile);
    }
  }
  int fd;
  do {
    fd = open(host_path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP || errno == EEXIST) {
      return Result<FileHandle>::Error(kAccessDenied, Cause::kNameChanged);
    }
    return NameFailure(errno, host_path);
  }
  auto refuse = [fd](Cause cause) {
    close(fd);
    return Result<FileHandle>::Error(kAccessDenied, cause);
  };
  // The link opened must be the link looked at: the name of a link can be
  // given to another between the two.
  struct stat again;
  if (link && (lstat(host_path.c_str(), &again) != 0 || again.st_ino != named.st_ino ||
               again.st_dev != named.st_dev)) {
    return refuse(Cause::kNameChanged);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    close(fd);
    return HostFailure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    return refuse(S_ISDIR(info.st_mode) ? HostCause(EISDIR) : Cause::kNotPlainFile);
  }
  if ((info.st_mode & 0222) == 0) {
    return refuse(Cause::kReadOnlyAttribute);
  }
  // Opened without waiting; written as any file from here on.
  int status_flags = fcntl(fd, F_GETFL);
  if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    return HostFailure(error);
  }
  FileHandle handle = next_handle_++;
  OpenFile& file = files_[handle];
  file.fd = fd;
  if (!exists) {
    file.new_in_directory = ParentOf(host_path);
  }
  return handle;
}

Result<bool> RealDisk::OwnedByThisUser(std::string_view path) {
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return named.status();
  }
  struct stat info;
  if (lstat(named.value().c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return false;
    }
    return HostFailure(errno);
  }
  return info.st_uid == geteuid();
}

namespace {

// The names of the extended attributes of the open file, as the process may
// see them; none where the file system keeps none.
Result<std::vector<std::string>> AttributeNames(int fd) {
  while (true) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) {
        return std::vector<std::string>();
      }
      return HostFailure(errno);
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    ssize_t listed = size == 0 ? 0 : flistxattr(fd, names.data(), names.size());
    if (listed < 0 && errno == ERANGE) {
      continue;  // one came since the size was asked for
    }
    if (listed < 0) {
      return HostFailure(errno);
    }
    std::vector<std::string> split;
    for (std::size_t start = 0; start < static_cast<std::size_t>(listed);) {
      std::size_t end = names.find('\0', start);
      if (end == std::string::npos) {
        end = static_cast<std::size_t>(listed);
      }
      split.emplace_back(names, start, end - start);
      start = end + 1;
    }
    return split;
  }
}

// The value of the attribute `name` of the open file; nothing when the file
// has no such attribute.
Result<std::optional<std::string>> AttributeValue(int fd, const std::string& name) {
  while (true) {
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) {
        return std::optional<std::string>();
      }
      return HostFailure(errno);
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    ssize_t got = size == 0 ? 0 : fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) {
      continue;
    }
    if (got < 0) {
      return errno == ENODATA ? Result<std::optional<std::string>>(std::nullopt) : HostFailure(errno);
    }
    value.resize(static_cast<std::size_t>(got));
    return std::optional<std::string>(std::move(value));
  }
}

// Gives `to` exactly the extended attributes of `from`. One that `to` has
// with the same value already (a security label the host gave the new file)
// is left as it is.
Status CopyExtendedAttributes(int from, int to) {
  auto names = AttributeNames(from);
  if (!names.ok()) {
    return names.status();
  }
  for (const std::string& name : *names) {
    auto value = AttributeValue(from, name);
    if (!value.ok()) {
      return value.status();
    }
    if (!value.value().has_value()) {
      continue;  // taken off since it was listed
    }
    auto present = AttributeValue(to, name);
    if (present.ok() && *present == *value) {
      continue;
    }
    const std::string& bytes = **value;
    if (fsetxattr(to, name.c_str(), bytes.data(), bytes.size(), 0) != 0) {
      return HostFailure(errno);
    }
  }
  // What the new file was given and the old one has not: an ACL that the
  // directory's default ACL hands to every new file, say.
  auto own = AttributeNames(to);
  if (!own.ok()) {
    return own.status();
  }
  for (const std::string& name : *own) {
    if (std::find(names.value().begin(), names.value().end(), name) == names.value().end() &&
        fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
      return HostFailure(errno);
    }
  }
  return {};
}

}  // namespace

Status RealDisk::CopyAttributes(FileHandle file, FileHandle from) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  auto source = Find(from);
  if (!source.ok()) {
    return source.status();
  }
  if ((*found)->standard || (*source)->standard) {
    // A standard stream is no replacement: its mode is whoever started the
    // program's.
    return Status(kAccessDenied, HostCause(EPERM));
  }
  struct stat info;
  if (fstat((*source)->fd, &info) != 0) {
    return HostFailure(errno);
  }
  int fd = (*found)->fd;
  // The owner first: a change of owner clears the set-id bits, which the
  // mode then gives back. Only root may give a file away; anyone may give
  // it a group of their own.
  if (fchown(fd, info.st_uid, info.st_gid) != 0) {
    if (!NotKeptHere(errno)) {
      return HostFailure(errno);
    }
    if (fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0 && !NotKeptHere(errno)) {
      return HostFailure(errno);
    }
  }
  if (fchmod(fd, info.st_mode & 07777) != 0 && !NotKeptHere(errno)) {
    return HostFailure(errno);
  }
  // After the mode: an ACL sets the group bits of the mode to its mask,
  // which the old file's mode already shows.
  return CopyExtendedAttributes((*source)->fd, fd);
}

Result<std::vector<std::string>> RealDisk::ListDirectory(std::string_view dos_directory) {
  using Names = Result<std::vector<std::string>>;
  // A name with a NUL in it names no directory; it is never cut at the NUL.
  if (dos_directory.find('\0') != std::string_view::npos) {
    return Names::Error(kPathNotFound, Cause::kNulInName);
  }
  // The empty path: the working directory itself.
  DIR* dir = opendir(LookUpHostPath(dos_directory).c_str());
  if (dir == nullptr) {
    // DOS finds no path when the directory is missing, whether or not the
    // directory above it is there.
    return DirectoryFailure(errno);
  }
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) {
      break;
    }
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  int error = errno;
  closedir(dir);
  if (error != 0) {
    return HostFailure(error);
  }
  // The host hands out its entries in an order of its own.
  std::sort(names.begin(), names.end());
  return names;
}

// The answers to what an open, a rename or a removal would meet, found with
// stat() and faccessat() only: nothing is opened, so no time, lock or lease
// of a file is touched, and no FIFO's other end is woken.

namespace {

// The access that faccessat() asks for, for the effective ids as the open
// itself is checked; ok, or the failure the open would meet.
Status AccessFailure(const std::string& host_path, int access) {
  if (faccessat(AT_FDCWD, host_path.c_str(), access, AT_EACCESS) == 0) {
    return {};
  }
  return HostFailure(errno);
}

// What a creation of `host_path` meets in its directory: 3 when the
// directory is missing (ENOENT) or a file stands on the way (ENOTDIR, as
// the open reports it), the host's refusal when no names may be made there.
// The directory's stat() is left in `directory_info`.
Status CreationFailure(const std::string& host_path, struct stat& directory_info) {
  const std::string directory = ParentOf(host_path);
  if (stat(directory.c_str(), &directory_info) != 0) {
    return errno == ENOENT ? Status(kPathNotFound, HostCause(ENOENT)) : HostFailure(errno);
  }
  if (!S_ISDIR(directory_info.st_mode)) {
    return HostFailure(ENOTDIR);
  }
  return AccessFailure(directory, W_OK | X_OK);
}

Status CreationFailure(const std::string& host_path) {
  struct stat directory_info;
  return CreationFailure(host_path, directory_info);
}

// What a rename onto, or a removal of, the name `host_path` meets in its
// directory: what a creation meets there, and EPERM for another user's file
// in a sticky directory, where only the file's owner, the directory's owner
// and root may take a name away.
Status NameChangeFailure(const std::string& host_path) {
  struct stat directory;
  if (Status refused = CreationFailure(host_path, directory); !refused.ok()) {
    return refused;
  }
  const uid_t user = geteuid();
  if ((directory.st_mode & S_ISVTX) == 0 || user == 0 || directory.st_uid == user) {
    return {};
  }
  struct stat file;
  if (lstat(host_path.c_str(), &file) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Status() : HostFailure(errno);
  }
  return file.st_uid == user ? Status() : HostFailure(EPERM);
}

}  // namespace

Status RealDisk::CheckOpen(std::string_view path, OpenMode mode) {
  // The standard streams are opened without a call of the host.
  if (path.empty()) {
    return {};
  }
  if (path.find('\0') != std::string_view::npos) {
    return Status(kFileNotFound, Cause::kNulInName);
  }
  if (mode == OpenMode::kWriteInPlace) {
    return CheckOpenInPlace(path);
  }
  const bool reads = mode == OpenMode::kRead || mode == OpenMode::kReadPlain;
  const bool creates = !reads && mode != OpenMode::kReadWrite;
  const bool creates_new = CreatesOnlyNew(mode);
  // Found as Open finds it: under its exact name, else under another
  // letter case.
  std::string host_path = ExactHostPath(path);
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0) {
    host_path = LookUpHostPath(path);
  }
  const bool exists = stat(host_path.c_str(), &info) == 0;
  const int missing_errno = exists ? 0 : errno;
  struct stat named;
  const bool link = lstat(host_path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  if (creates) {
    if (exists) {
      if (S_ISDIR(info.st_mode)) {
        return Status(kAccessDenied, HostCause(EISDIR));
      }
      if ((info.st_mode & 0222) == 0) {
        return Status(kAccessDenied, Cause::kReadOnlyAttribute);
      }
      if (creates_new) {
        return Status(kFileExists, HostCause(EEXIST));
      }
      return AccessFailure(host_path, W_OK);
    }
    // A link that leads nowhere takes the name of a new file.
    if (link && creates_new) {
      return HostFailure(EEXIST);
    }
    return CreationFailure(host_path);
  }
  // Never through a link, also one that leads nowhere.
  if (mode == OpenMode::kReadPlain && link) {
    return HostFailure(ELOOP);
  }
  if (!exists) {
    if (missing_errno == ENOENT && !IsDirectory(ParentOf(host_path))) {
      return Status(kPathNotFound, HostCause(ENOENT));
    }
    return HostFailure(missing_errno);
  }
  // The host refuses a directory opened for writing before it asks for
  // the permission; opened for reading it is turned away once open.
  if (!reads && S_ISDIR(info.st_mode)) {
    return HostFailure(EISDIR);
  }
  Status access = AccessFailure(host_path, reads ? R_OK : R_OK | W_OK);
  if (!access.ok()) {
    return access;
  }
  if (S_ISDIR(info.st_mode)) {
    return Status(kAccessDenied, HostCause(EISDIR));
  }
  if (!reads && (info.st_mode & 0222) == 0) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  if (mode == OpenMode::kReadPlain && !S_ISREG(info.st_mode)) {
    return Status(kAccessDenied, Cause::kNotPlainFile);
  }
  return {};
}

Status RealDisk::CheckOpenInPlace(std::string_view path) {
  // As OpenInPlace looks at the name before it opens it.
  std::string host_path = ExactHostPath(path);
  struct stat named;
  if (lstat(host_path.c_str(), &named) != 0) {
    host_path = LookUpHostPath(path);
  }
  const bool exists = lstat(host_path.c_str(), &named) == 0;
  const bool link = exists && S_ISLNK(named.st_mode);
  if (!exists) {
    return CreationFailure(host_path);
  }
  struct stat info = named;
  if (link) {
    if (Status refused = LinkNotFollowed(host_path, named); !refused.ok()) {
      return refused;
    }
    // A link that leads nowhere: the open makes the file it names.
    if (stat(host_path.c_str(), &info) != 0) {
      return errno == ENOENT ? Status() : NameFailure(errno, host_path);
    }
    if (S_ISDIR(info.st_mode)) {
      return HostFailure(EISDIR);
    }
  } else {
    if (S_ISDIR(info.st_mode)) {
      return Status(kAccessDenied, HostCause(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
      return Status(kAccessDenied, Cause::kNotPlainFile);
    }
  }
  Status access = AccessFailure(host_path, R_OK | W_OK);
  if (!access.ok()) {
    return access;
  }
  if (!S_ISREG(info.st_mode)) {
    return Status(kAccessDenied, Cause::kNotPlainFile);
  }
  if ((info.st_mode & 0222) == 0) {
    return Status(kAccessDenied, Cause::kReadOnlyAttribute);
  }
  return {};
}

Result<bool> RealDisk::MayReplace(std::string_view path) {
  // Looked up once: a name not there yet costs a listing of its directory.
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return named.status();
  }
  // What the rename would meet: the directory's permissions or its sticky
  // bit say no; any other failure is not known to be a no.
  const Status refused = NameChangeFailure(*named);
  if (refused.ok()) {
    return true;
  }
  const int host_errno = refused.host_errno();
  if (host_errno == EACCES || host_errno == EROFS || host_errno == EPERM) {
    return false;
  }
  return refused;
}

Status RealDisk::CheckNameChange(std::string_view path) {
  auto named = NamedHostPath(path);
  if (!named.ok()) {
    return named.status();
  }
  return NameChangeFailure(*named);
}

}  // namespace platform
