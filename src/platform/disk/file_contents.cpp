#include "platform/disk/file_contents.h"

#include <algorithm>
#include <span>

namespace platform {
namespace {

// What one read asks for at most: a large file goes in few reads, and a
// small one costs no more memory than its bytes.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

Result<std::string> ReadToEnd(OpenFiles& disk, FileHandle file, std::size_t limit) {
  std::string bytes;
  while (bytes.size() < limit) {
    const std::size_t had = bytes.size();
    const std::size_t asked = std::min(kBlockSize, limit - had);
    bytes.resize(had + asked);
    auto read = disk.Read(file, std::as_writable_bytes(std::span(bytes)).subspan(had, asked));
    if (!read.ok()) {
      return read.status();
    }
    bytes.resize(had + *read);
    if (*read == 0) {
      break;
    }
  }
  return bytes;
}

}  // namespace platform
