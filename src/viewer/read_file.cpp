/*
 * Reads a file through the disk interface in pieces of 64 KiB, and puts error numbers into words
 * for messages. Once the open has succeeded, each return comes after a close, whether the reading
 * worked or not.
 */
#include "viewer/read_file.h"

#include <array>
#include <cstddef>

namespace viewer {

platform::Result<std::string> ReadWholeFile(platform::Disk& disk, std::string_view path) {
  if (path.empty()) {
    return platform::Result<std::string>::Error(platform::kFileNotFound);
  }
  auto opened = disk.Open(path, platform::OpenMode::kRead);
  if (!opened.ok()) {
    return opened.status();
  }
  const platform::FileHandle file = *opened;
  std::string content;
  std::array<std::byte, 64 * 1024> buffer;
  for (;;) {
    auto got = disk.Read(file, buffer);
    if (!got.ok()) {
      (void)disk.Close(file);  // the read's error is the one to report
      return got.status();
    }
    // Only a read of zero bytes ends the loop; a short read is appended and followed by another.
    if (*got == 0) {
      break;
    }
    content.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
  // A failed close fails the whole call, although the content is complete by then.
  if (platform::Status closed = disk.Close(file); !closed.ok()) {
    return closed;
  }
  return content;
}

std::string ReadFailureText(platform::ErrorNumber error) {
  std::string_view meaning;
  switch (error) {
    case platform::kFileNotFound:
      meaning = "file not found";
      break;
    case platform::kPathNotFound:
      meaning = "path not found";
      break;
    case platform::kTooManyOpenFiles:
      meaning = "too many open files";
      break;
    case platform::kAccessDenied:
      meaning = "access denied";
      break;
    // The one text without an error number.
    case platform::kInterrupted:
      return "interrupted";
    default:
      meaning = "read failed";
      break;
  }
  return std::string(meaning) + " (error " + std::to_string(error) + ")";
}

}  // namespace viewer
