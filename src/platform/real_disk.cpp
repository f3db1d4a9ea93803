#include "platform/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/stop_signals.h"

namespace platform {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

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
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreateNewReadWrite:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kCreateWrite:
      return O_WRONLY | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

}  // namespace

ErrorNumber ErrorNumberFor(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kFileNotOpen;
    case EEXIST:
      return kFileExists;
    default:
      // Permission, read-only file systems, directories and every other
      // host failure read as "access denied".
      return kAccessDenied;
  }
}

RealDisk::RealDisk(std::filesystem::path working_directory)
    : working_directory_(std::move(working_directory)) {}

RealDisk::~RealDisk() {
  for (auto& [handle, file] : files_) {
    (void)Flush(file);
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
    file.fd = mode == OpenMode::kRead ? kStandardInput : kStandardOutput;
    file.standard = true;
    file.sequential = true;
    return handle;
  }
  // A name with a NUL in it names no file; it is never cut at the NUL.
  if (path.find('\0') != std::string_view::npos) {
    return Result<FileHandle>::Error(kFileNotFound);
  }
  // An open may wait (a FIFO waits for its other end): a break that has
  // come already ends the run here rather than after the wait.
  if (PendingStopSignal() != 0) {
    return Result<FileHandle>::Error(kInterrupted);
  }

  bool creates = mode == OpenMode::kCreateNewReadWrite || mode == OpenMode::kCreateWrite;
  std::string host_path = ExactHostPath(path);
  struct stat info;
  // Creating empties the file, so a read-only file or a directory must be
  // turned away before. Opening an existing file changes nothing, so there
  // the file is looked at once it is open, which costs no extra lookup.
  bool new_name = false;
  if (creates) {
    if (stat(host_path.c_str(), &info) != 0) {
      host_path = HostPath(path);
    }
    new_name = stat(host_path.c_str(), &info) != 0;
    if (!new_name) {
      if (S_ISDIR(info.st_mode) || (info.st_mode & 0222) == 0) {
        return Result<FileHandle>::Error(kAccessDenied);
      }
      // A new file's name is taken, maybe in another letter case: by
      // someone who created it since it was found missing.
      if (mode == OpenMode::kCreateNewReadWrite) {
        return Result<FileHandle>::Error(kFileExists);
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
    return Result<FileHandle>::Error(kInterrupted);
  }
  if (fd < 0 && !creates && (errno == ENOENT || errno == ENOTDIR)) {
    // Not there under its exact name: DOS data copied to Linux often has
    // another letter case than the configuration.
    int exact_error = errno;
    std::string variant = HostPath(path);
    if (variant != host_path) {
      host_path = std::move(variant);
      fd = open_path(host_path);
      if (fd < 0 && errno == EINTR) {
        return Result<FileHandle>::Error(kInterrupted);
      }
    } else {
      errno = exact_error;
    }
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT && !IsDirectory(ParentOf(host_path))) {
      return Result<FileHandle>::Error(kPathNotFound);
    }
    return Result<FileHandle>::Error(ErrorNumberFor(error));
  }
  bool sequential = false;
  if (fstat(fd, &info) == 0) {
    // A directory is no file; a file without any write bit carries the DOS
    // read-only attribute and stays untouched even for root, whom the host
    // would let write.
    bool read_only = mode != OpenMode::kRead && (info.st_mode & 0222) == 0;
    if (S_ISDIR(info.st_mode) || read_only) {
      close(fd);
      return Result<FileHandle>::Error(kAccessDenied);
    }
    // Pipes, FIFOs, terminals and sockets have no positions to read at.
    sequential = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
  }
  FileHandle handle = next_handle_++;
  OpenFile& file = files_[handle];
  file.fd = fd;
  file.sequential = sequential;
  file.write_behind = mode == OpenMode::kCreateWrite;
  if (new_name) {
    file.new_in_directory = ParentOf(host_path);
  }
  return handle;
}

Result<RealDisk::OpenFile*> RealDisk::Find(FileHandle file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    return Result<OpenFile*>::Error(kFileNotOpen);
  }
  return &it->second;
}

Result<RealDisk::OpenFile*> RealDisk::FindFlushed(FileHandle file) {
  auto found = Find(file);
  if (!found.ok()) {
    return found;
  }
  Status flushed = Flush(**found);
  if (!flushed.ok()) {
    return flushed;
  }
  return found;
}

namespace {

// Text files are written behind a buffer of this size.
constexpr std::size_t kWriteBehindBytes = 64 * 1024;

}  // namespace

Result<std::size_t> RealDisk::WriteThrough(OpenFile& file, std::span<const std::byte> data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const std::byte* first = data.data() + written;
    std::size_t size = data.size() - written;
    ssize_t n = file.sequential || file.writes == WritePlace::kAtEnd
                    ? write(file.fd, first, size)
                    : pwrite(file.fd, first, size, static_cast<off_t>(file.offset));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      break;  // disk full: a short write
    }
    if (n < 0) {
      return Result<std::size_t>::Error(ErrorNumberFor(errno));
    }
    if (n == 0) {
      break;
    }
    written += static_cast<std::size_t>(n);
    file.offset += static_cast<std::uint64_t>(n);
  }
  return written;
}

Status RealDisk::Flush(OpenFile& file) {
  if (file.pending.empty()) {
    return {};
  }
  std::string pending = std::move(file.pending);
  file.pending.clear();
  auto written = WriteThrough(file, AsBytes(pending));
  if (!written.ok()) {
    return written.status();
  }
  return *written < pending.size() ? Status(kDiskWriteError) : Status();
}

Result<std::size_t> RealDisk::Read(FileHandle file, std::span<std::byte> buffer) {
  auto found = FindFlushed(file);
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
      return Result<std::size_t>::Error(kInterrupted);
    }
    n = open_file.sequential
            ? read(open_file.fd, buffer.data(), buffer.size())
            : pread(open_file.fd, buffer.data(), buffer.size(), static_cast<off_t>(open_file.offset));
    if (n >= 0 || errno != EINTR) {
      break;
    }
    if (PendingStopSignal() != 0) {
      return Result<std::size_t>::Error(kInterrupted);
    }
  }
  if (n < 0) {
    return Result<std::size_t>::Error(ErrorNumberFor(errno));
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
  if (!open_file.write_behind) {
    return WriteThrough(open_file, data);
  }
  open_file.pending.append(reinterpret_cast<const char*>(data.data()), data.size());
  if (open_file.pending.size() >= kWriteBehindBytes) {
    Status flushed = Flush(open_file);
    if (!flushed.ok()) {
      return flushed;
    }
  }
  return data.size();
}

Status RealDisk::PlaceWrites(OpenFile& file, WritePlace place) {
  // A pipe has no place but its end, and the standard output's flags are
  // shared with whoever started the program.
  if (file.sequential || file.writes == place) {
    return {};
  }
  int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0) {
    return Status(ErrorNumberFor(errno));
  }
  flags = place == WritePlace::kAtEnd ? flags | O_APPEND : flags & ~O_APPEND;
  if (fcntl(file.fd, F_SETFL, flags) != 0) {
    return Status(ErrorNumberFor(errno));
  }
  file.writes = place;
  return {};
}

Result<std::size_t> RealDisk::Append(FileHandle file, std::span<const std::byte> data) {
  auto found = FindFlushed(file);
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

Result<bool> RealDisk::Lock(FileHandle file, LockWait wait) {
  auto found = Find(file);
  if (!found.ok()) {
    return found.status();
  }
  if (wait == LockWait::kWait && PendingStopSignal() != 0) {
    return Result<bool>::Error(kInterrupted);
  }
  int operation = LOCK_EX | (wait == LockWait::kNoWait ? LOCK_NB : 0);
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
        return Result<bool>::Error(kInterrupted);
      }
      continue;
    }
    // A file system that keeps no locks: the run goes on as it would
    // without them.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
      return true;
    }
    return Result<bool>::Error(ErrorNumberFor(errno));
  }
  return true;
}

Status RealDisk::Sync(FileHandle file) {
  auto found = FindFlushed(file);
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
    return Status(kDiskWriteError);
  }
  // A file this run created is only found after a crash once its name is on
  // stable storage too, and the name is the directory's.
  if (!open_file.new_in_directory.empty()) {
    int directory = open(open_file.new_in_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be read cannot be synced either; the file
    // is synced, and the host writes the name in its own time.
    if (directory >= 0) {
      do {
        result = fsync(directory);
      } while (result != 0 && errno == EINTR);
      int error = errno;
      close(directory);
      // Some file systems keep no separate directory data to sync.
      if (result != 0 && error != EINVAL && error != EROFS) {
        return Status(kDiskWriteError);
      }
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
      return Result<bool>::Error(ErrorNumberFor(errno));
    }
    if (stat(HostPath(dos_path).c_str(), &info) == 0) {
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      return Result<bool>::Error(ErrorNumberFor(errno));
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
  auto found = FindFlushed(file);
  if (!found.ok()) {
    return found.status();
  }
  OpenFile& open_file = **found;
  if (open_file.sequential && lseek(open_file.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Status(ErrorNumberFor(errno));
  }
  open_file.offset = offset;
  return {};
}

Result<std::uint64_t> RealDisk::Size(FileHandle file) {
  auto found = FindFlushed(file);
  if (!found.ok()) {
    return found.status();
  }
  struct stat info;
  if (fstat((*found)->fd, &info) != 0) {
    return Result<std::uint64_t>::Error(ErrorNumberFor(errno));
  }
  return static_cast<std::uint64_t>(info.st_size);
}

Status RealDisk::Truncate(FileHandle file, std::uint64_t size) {
  auto found = FindFlushed(file);
  if (!found.ok()) {
    return found.status();
  }
  if (ftruncate((*found)->fd, static_cast<off_t>(size)) != 0) {
    return Status(ErrorNumberFor(errno));
  }
  return {};
}

Status RealDisk::Close(FileHandle file) {
  auto it = files_.find(file);
  if (it == files_.end()) {
    return Status(kFileNotOpen);
  }
  OpenFile open_file = std::move(it->second);
  files_.erase(it);
  Status flushed = Flush(open_file);
  // The standard input and output stay open for whoever reads or writes
  // them next.
  if (open_file.standard) {
    return flushed;
  }
  if (close(open_file.fd) != 0 && errno != EINTR && flushed.ok()) {
    return Status(ErrorNumberFor(errno));
  }
  return flushed;
}

Result<std::vector<std::string>> RealDisk::ListDirectory(std::string_view dos_directory) {
  using Names = Result<std::vector<std::string>>;
  // A name with a NUL in it names no directory; it is never cut at the NUL.
  if (dos_directory.find('\0') != std::string_view::npos) {
    return Names::Error(kPathNotFound);
  }
  DIR* dir = opendir(HostPath(dos_directory).c_str());
  if (dir == nullptr) {
    // DOS finds no path when the directory is missing, whether or not the
    // directory above it is there.
    int error = errno;
    return Names::Error(error == ENOENT || error == ENOTDIR ? kPathNotFound : ErrorNumberFor(error));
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
    return Names::Error(ErrorNumberFor(error));
  }
  // The host hands out its entries in an order of its own.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
