#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// How a file is opened.
enum class OpenMode {
  kRead,                // existing file, reading only
  kReadWrite,           // existing file, reading and writing
  kCreateNewReadWrite,  // a file not there yet, reading and writing (record
                        // files); a name already taken, also in another
                        // letter case, is error 80 and the file stays as it is
  kCreateWrite,         // new or emptied file, writing only (text files)
};

// Whether taking a lock waits for its holder to let it go.
enum class LockWait {
  kNoWait,
  kWait,
};

// Identifies an open file of one Disk.
using FileHandle = int;

// Everything the program does with files goes through this interface, so it
// can be mocked out for tests: a real implementation on the host's file
// system, an in-memory one, and a wrapper that makes chosen operations fail.
//
// Paths are DOS paths as configured (backslashes, any letter case). An empty
// path is the standard input when opened for reading and the standard output
// otherwise. Every failure is reported as a DOS error number. An open or read
// that blocks (a pipe, a FIFO, a terminal) and a lock that waits end with
// kInterrupted when a break or a stop signal arrives.
class Disk {
 public:
  virtual ~Disk() = default;

  virtual Result<FileHandle> Open(std::string_view path, OpenMode mode) = 0;
  // Reads up to buffer.size() bytes at the file's position; 0 at the end.
  virtual Result<std::size_t> Read(FileHandle file, std::span<std::byte> buffer) = 0;
  // Writes at the file's position and returns how many bytes were written;
  // fewer than given means the disk is full.
  virtual Result<std::size_t> Write(FileHandle file, std::span<const std::byte> data) = 0;
  // Writes `data` with one write at the file's current end, wherever its
  // position stands, so that nothing another process appended in between is
  // overwritten. Counts as Write does; the position is left unknown.
  virtual Result<std::size_t> Append(FileHandle file, std::span<const std::byte> data) = 0;
  virtual Status Seek(FileHandle file, std::uint64_t offset) = 0;
  virtual Result<std::uint64_t> Size(FileHandle file) = 0;
  virtual Status Truncate(FileHandle file, std::uint64_t size) = 0;
  // Takes the exclusive advisory lock of the file, held until it is closed.
  // True when taken; false when someone else holds it and `wait` is
  // kNoWait. Others who take no lock are not hindered.
  virtual Result<bool> Lock(FileHandle file, LockWait wait) = 0;
  // Puts everything written to the file on stable storage, and the name of
  // a file that the open created; nothing to do for the standard streams,
  // pipes and terminals. A failure is error 101.
  virtual Status Sync(FileHandle file) = 0;
  // True when both paths name one existing file, however they are spelled
  // (letter case, links, "."); false when either is missing or empty.
  virtual Result<bool> SameFile(std::string_view path, std::string_view other) = 0;
  // Releases the handle, also when it reports an error.
  virtual Status Close(FileHandle file) = 0;
  // The names of the entries of a directory, files and directories alike,
  // spelled as the directory holds them, without "." and "..", in byte
  // order. The directory is found as an open finds a file's directory (in
  // any letter case); an empty path is the current directory. A directory
  // that is not there, or a file in its place, is error 3.
  virtual Result<std::vector<std::string>> ListDirectory(std::string_view dos_directory) = 0;
};

// Spans over text held in strings, for the byte-oriented calls above.
inline std::span<const std::byte> AsBytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace platform
