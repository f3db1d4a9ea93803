#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace testing_support {

// A fresh temporary directory for one test, removed with everything in it
// when the test ends; kept when the test has failed by then, with a line on
// the standard error that names it, so that what the test left can be
// looked at.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Text with "\n" line ends turned into the CR LF of DOS files.
std::string Dos(std::string_view text);
// Writes `bytes` to `file` exactly, creating its directory.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The whole content of `file`; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& file);
// A "config.bbs" of the BBS package: `records` records of 9711 bytes.
std::string BbsConfigBytes(int records = 1);
// A list record with the given name, sysop and phone, and `fill` in every
// byte that the three fields do not set.
std::string ListRecordBytes(std::string_view name, std::string_view sysop, std::string_view phone,
                            unsigned char fill = 0);
// The lines of console text (without their "\n").
std::vector<std::string> SplitLines(std::string_view text);
// Waits until `file` is `size` bytes long, as a running program writes it;
// false when it is not so within `timeout`.
bool WaitForSize(const std::filesystem::path& file, std::uintmax_t size,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// What a run of the program left behind.
struct Outcome {
  int exit_code = -1;
  std::string console;          // the console text, lines ended with "\n"
  std::string error_output;     // the standard error (in-process runs: the notes)
  std::string coloured;         // in-process runs: "{NN}" before each piece in colour NN
  std::string standard_output;  // in-process runs: bytes outside the console
  std::vector<std::string> lines() const { return SplitLines(console); }
};

// The environment of a run: VARN set to the value, or left out when absent.
using Variables = std::map<std::string, std::string>;

// How the built program is started as a process of its own.
struct ProgramStart {
  explicit ProgramStart(std::filesystem::path in) : directory(std::move(in)) {}

  std::filesystem::path directory;  // its current directory
  Variables variables;              // its environment besides PATH
  // Where its console goes: a pipe (plain text), a pseudo-terminal
  // (colours), or a pipe of one page that nobody reads until the program
  // has ended, so that its writes wait once the page is full.
  enum class Console { kPipe, kTerminal, kUnreadPipe } console = Console::kPipe;
  // Standard descriptors (0, 1, 2) closed in its process before it starts,
  // as a shell's "2>&-" closes them.
  std::vector<int> closed_descriptors;
  // Limits of the process, as setrlimit sets them; none when absent.
  std::optional<std::uint64_t> file_size_limit;
  std::optional<std::uint64_t> memory_limit;
  // The user and group it runs as, when given: the test runs as root then.
  struct User {
    uid_t uid;
    gid_t gid;
  };
  std::optional<User> user;
  // Runs the program under this command (strace and its options), when given.
  std::vector<std::string> wrapper;
  // Another copy of the program to run (one moved away from its plugin);
  // the one built here when empty.
  std::filesystem::path program;
  // The arguments after the program's name.
  std::vector<std::string> arguments;
};

// The built program running as its own process: its standard input a pipe
// that the test feeds, its console and standard error read all along. Its
// signals start as a shell leaves them (default handling, none blocked). It
// is killed if the test leaves it running.
class RunningProgram {
 public:
  explicit RunningProgram(const ProgramStart& start);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  void Feed(std::string_view bytes);
  void CloseInput();
  void Signal(int signal);
  // True once the console, or the standard error, holds `text`; false when
  // it does not in time.
  bool WaitForConsole(std::string_view text, std::chrono::milliseconds timeout);
  bool WaitForErrorOutput(std::string_view text, std::chrono::milliseconds timeout);
  // Console::kUnreadPipe: true once the pipe is full and the program's
  // write waits (the pipe has stopped filling, the program still runs);
  // false when it is not so in time.
  bool WaitForConsoleToBlock(std::chrono::milliseconds timeout);
  // The exit code (128 plus the signal for a process a signal ended), or
  // nothing when the program has not ended in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Everything written so far.
  std::string Console();
  std::string ErrorOutput();

 private:
  void ReadAll(int fd, std::string& into);
  bool WaitFor(const std::string& of, std::string_view text, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int input_ = -1;
  int unread_console_ = -1;  // Console::kUnreadPipe: read once the program has ended
  std::mutex mutex_;
  std::condition_variable grown_;
  std::string console_;
  std::string error_output_;
  std::thread console_reader_;
  std::thread error_reader_;
  std::optional<int> exit_code_;
};

// Runs the built program as its own process in `directory`, with only PATH
// and `variables` in its environment, `standard_input` on its standard input
// and `arguments` after its name. The console is a pipe, so it holds plain
// text.
Outcome RunProgramBinary(const std::filesystem::path& directory, const Variables& variables = {},
                         std::string_view standard_input = {},
                         const std::vector<std::string>& arguments = {});

// Runs the program in this process on the real files of `directory`, on
// `today`, with a console in memory. With `break_at` above 0, a break
// (Ctrl-C) comes at that console operation (counted from 1).
Outcome RunProgramInProcess(const std::filesystem::path& directory, platform::Date today,
                            const Variables& variables = {}, int break_at = 0);

// The stop signals caught as the program catches them (the handlers of the
// host layer, interrupted calls not restarted), for the length of one test;
// the process's own handling is back afterwards, and no signal is left noted.
class CaughtStopSignals {
 public:
  CaughtStopSignals();
  ~CaughtStopSignals();
  CaughtStopSignals(const CaughtStopSignals&) = delete;
  CaughtStopSignals& operator=(const CaughtStopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
  struct sigaction saved_[std::size(kSignals)]{};
};

// The exit code of a run that finished without finding its net (MYNET not
// set, or not in the nodelist): it did not do its job.
inline constexpr int kNetNotFoundExitCode = 1;

// A date for tests whose outcome does not depend on it.
inline constexpr platform::Date kSomeWednesday{1993, 4, 14, 3};

}  // namespace testing_support
