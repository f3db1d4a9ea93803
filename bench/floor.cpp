// The floor of the program's job: one process that reads every input file
// once, whole, and appends as many bytes as the run appends to the list with
// one write at its end and one fdatasync, as a program would that did the
// job and nothing else. bench/run.sh times it beside cat and the program.
//
//   floor LIST BYTES FILE...
//
// LIST is read whole first (as the program counts it), then every FILE (the
// nodelist, darudazo.cfg, config.bbs); then BYTES bytes, the records the run
// adds (345 for each), are appended to LIST in one write and synced. Their
// content is the first bytes read: what an append costs does not depend on
// which bytes it writes. Exit status 0, or 1 with a line on the standard
// error when a file cannot be read or written.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace {

// Reads the file whole through one buffer, as cat does; keeps its first
// `keep` bytes in `kept` (up to what it holds). False on a failure.
bool ReadWhole(const char* path, std::span<char> buffer, std::string& kept, std::size_t keep) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "floor: %s: %s\n", path, std::strerror(errno));
    return false;
  }
  while (true) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      std::fprintf(stderr, "floor: %s: %s\n", path, std::strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) {
      break;
    }
    if (kept.size() < keep) {
      kept.append(buffer.data(), std::min(static_cast<std::size_t>(n), keep - kept.size()));
    }
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor LIST BYTES FILE...\n");
    return 2;
  }
  const char* list = argv[1];
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  // The size cat reads with, and at a page's start as cat's buffer is: the
  // host copies into a buffer that is not so aligned up to twice as slowly.
  constexpr std::size_t kBufferSize = 128 * 1024;
  std::unique_ptr<char[], decltype(&std::free)> block(
      static_cast<char*>(std::aligned_alloc(4096, kBufferSize)), &std::free);
  if (!block) {
    std::fprintf(stderr, "floor: out of memory\n");
    return 1;
  }
  const std::span<char> buffer(block.get(), kBufferSize);
  // Room for the appended bytes at once, as a program that wrote them
  // with one write would hold them.
  std::string appended;
  appended.reserve(bytes);
  for (int i = 1; i < argc; ++i) {
    if (i == 2) {
      continue;
    }
    if (!ReadWhole(argv[i], buffer, appended, bytes)) {
      return 1;
    }
  }
  appended.resize(bytes, '\0');
  const int fd = open(list, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || write(fd, appended.data(), appended.size()) != static_cast<ssize_t>(appended.size()) ||
      fdatasync(fd) != 0) {
    std::fprintf(stderr, "floor: %s: %s\n", list, std::strerror(errno));
    return 1;
  }
  close(fd);
  return 0;
}
