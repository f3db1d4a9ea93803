// A break (SIGINT) sent to the running program while it adds systems read
// from its standard input: the run must end at its next console line with
// "^C" and exit code 255, and the BBS list must hold whole records only.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kRecordSize = 345;

// The built program running in a directory of its own, fed through a pipe
// on its standard input. It is killed if a test leaves it running.
class RunningProgram {
 public:
  explicit RunningProgram(const std::filesystem::path& directory) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
      if (chdir(directory.c_str()) != 0) _exit(127);
      char* argv[] = {const_cast<char*>(DARUDAZO_BINARY), nullptr};
      char path[] = "PATH=/usr/bin:/bin";
      char* envp[] = {path, nullptr};
      execve(DARUDAZO_BINARY, argv, envp);
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    // The console is read all along, so that the program never waits on a
    // full pipe.
    reader_ = std::thread([this, fd = output[0]] {
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) console_.append(buffer, static_cast<std::size_t>(n));
      close(fd);
    });
  }

  ~RunningProgram() {
    CloseInput();
    if (!exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  void Feed(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  void Interrupt() { kill(pid_, SIGINT); }

  // The exit code, or nothing when the program has not ended in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return exit_code_;
  }

  // Everything the program wrote; only once it has ended.
  const std::string& Console() {
    if (reader_.joinable()) reader_.join();
    return console_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::string console_;
  std::optional<int> exit_code_;
};

// Waits until `file` is `size` bytes long; false when it is not in time.
bool WaitForSize(const std::filesystem::path& file, std::uintmax_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::file_size(file, error) == size) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(BreakDuringRun, EndsAtTheNextConsoleLineWithTheListWhole) {
  TempDir dir;
  const std::string original = ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
                               ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22);
  WriteFile(dir / "bbslist.bbs", original);
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  // Without NODELIST and NODEPATH the nodelist is the standard input.
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\n"));

  RunningProgram program(dir.path());
  program.Feed(Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                   ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
                   ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,9600,CM\n"
                   ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,HST\n"));
  ASSERT_TRUE(WaitForSize(dir / "bbslist.bbs", original.size() + 3 * kRecordSize, 10s))
      << "the program did not append the three systems";

  program.Interrupt();
  // A hub is skipped with a console line: the first console operation after
  // the break.
  program.Feed(Dos("Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"));
  program.CloseInput();
  const std::optional<int> exit_code = program.WaitForExit(10s);
  ASSERT_TRUE(exit_code.has_value()) << "the program did not end after the break";

  EXPECT_EQ(*exit_code, 255) << program.Console();
  const std::string& console = program.Console();
  EXPECT_TRUE(console.ends_with("\n^C\n")) << console;
  EXPECT_EQ(console.find("Administrative node"), std::string::npos) << console;
  const std::string list = ReadFile(dir / "bbslist.bbs");
  EXPECT_EQ(list.size(), original.size() + 3 * kRecordSize);
  EXPECT_TRUE(list.starts_with(original)) << "the records from before the run were changed";
  EXPECT_EQ(ReadFile(dir / "varn.asc").find("Press enter to finish view"), std::string::npos);
}

}  // namespace
