#include "viewer/read_file.h"

#include "platform/disk/file_contents.h"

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
  auto content = platform::ReadToEnd(disk, file);
  if (!content.ok()) {
    (void)disk.Close(file);  // the read's error is the one to report
    return content;
  }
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
    default:
      meaning = "read failed";
      break;
  }
  return std::string(meaning) + " (error " + std::to_string(error) + ")";
}

}  // namespace viewer
