#include "viewer/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace viewer {
namespace {

// Closes the descriptor however the read ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ReadFailure FailureFromErrno(int error) { return ReadFailure{std::strerror(error)}; }

}  // namespace

std::variant<ListContent, ReadFailure> ReadListFile(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return FailureFromErrno(errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return FailureFromErrno(errno);
  }
  // Reading a directory fails only at the first read on some systems; say
  // what it is right away.
  if (S_ISDIR(status.st_mode)) {
    return FailureFromErrno(EISDIR);
  }

  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return FailureFromErrno(errno);
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }

  ListContent content;
  const std::size_t whole = bytes.size() / shared::kRecordSize;
  content.records.resize(whole);
  for (std::size_t n = 0; n < whole; ++n) {
    std::copy_n(bytes.data() + n * shared::kRecordSize, shared::kRecordSize,
                reinterpret_cast<char*>(content.records[n].data()));
  }
  content.stray_bytes = bytes.size() % shared::kRecordSize;
  return content;
}

}  // namespace viewer
