#include "viewer/viewer_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace viewer::testing_support {

shared::BbsListRecord MakeRecord(const RecordText& text, unsigned char fill) {
  shared::BbsListRecord record;
  record.fill(fill);
  shared::SetField(record, shared::kName, text.name);
  shared::SetField(record, shared::kSysop, text.sysop);
  shared::SetField(record, shared::kPhone, text.phone);
  shared::SetBaud(record, text.baud);
  shared::SetField(record, shared::kHours, text.hours);
  shared::SetField(record, shared::kAddress, text.address);
  shared::SetField(record, shared::kSoftware, "varnholt?");
  shared::SetField(record, shared::kComment, text.comment);
  return record;
}

std::string ListBytes(const std::vector<shared::BbsListRecord>& records) {
  std::string bytes;
  for (const auto& record : records) {
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

namespace {

// A file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

// Where the child's standard output is to go: the parent reads `read_end`;
// the child opens the terminal by `terminal_name` or takes `write_end`.
struct OutputChannel {
  Descriptor read_end;
  Descriptor write_end;
  std::string terminal_name;
};

void OpenChannel(StandardOutput output, OutputChannel& channel) {
  if (output == StandardOutput::kPipe) {
    int ends[2];
    if (::pipe(ends) != 0) {
      throw std::runtime_error("pipe failed");
    }
    channel.read_end.Reset(ends[0]);
    channel.write_end.Reset(ends[1]);
    return;
  }
  channel.read_end.Reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (channel.read_end.get() < 0 || ::grantpt(channel.read_end.get()) != 0 ||
      ::unlockpt(channel.read_end.get()) != 0 || ::ptsname(channel.read_end.get()) == nullptr) {
    throw std::runtime_error("no pseudo-terminal");
  }
  channel.terminal_name = ::ptsname(channel.read_end.get());
}

// In the child: the standard output it was meant to have, as descriptor 1.
bool TakeChannel(const OutputChannel& channel) {
  int out = channel.write_end.get();
  if (!channel.terminal_name.empty()) {
    // A session of its own, in which the terminal becomes the controlling
    // one. Without output processing "\n" stays "\n", so the bytes read
    // are the bytes written.
    if (::setsid() < 0 || (out = ::open(channel.terminal_name.c_str(), O_RDWR)) < 0) {
      return false;
    }
    termios settings{};
    if (::tcgetattr(out, &settings) != 0) {
      return false;
    }
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(out, TCSANOW, &settings) != 0) {
      return false;
    }
  }
  return ::dup2(out, 1) >= 0;
}

// Everything the child writes, up to the end of the pipe, or until the
// terminal has no writer left (EIO).
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory, const std::vector<std::string>& environment,
                   StandardOutput output) {
  // The error stream goes to a file beside the directory, so that the run
  // leaves the directory itself as the program left it.
  TempDir capture;
  const auto err_path = capture / "stderr";

  std::vector<char*> argv;
  std::string program_name = program.string();
  argv.push_back(program_name.data());
  std::vector<std::string> copies = arguments;
  for (auto& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  std::vector<char*> envp;
  for (auto& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  OutputChannel channel;
  OpenChannel(output, channel);
  pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || !TakeChannel(channel) || ::dup2(err, 2) < 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::closefrom(3);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Only the child may hold the writing end, or the read never ends.
  channel.write_end.Close();
  Outcome outcome;
  outcome.out = ReadAll(channel.read_end.get());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.err = ReadFile(err_path);
  return outcome;
}

}  // namespace viewer::testing_support
