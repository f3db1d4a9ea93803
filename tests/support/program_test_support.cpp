/*
 * Sets up what tests need around the program: temporary folders, exact files and records, and two
 * ways to run it, as a separate process or inside the test's own, both ending in an Outcome.
 * RunningProgram prepares pipes, arguments and environment, forks, and lets reader threads append
 * the output to strings guarded by `mutex_`; each piece wakes the waits through `grown_`.
 * WaitForExit reaps the process, stores its code and gathers the remaining output, so the output
 * is complete only after it has returned a code. The destructor goes by that stored code to decide
 * whether there is still a process to kill.
 */
#include "program_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "driver/run.h"
#include "platform/disk/real_disk.h"
#include "platform/stop_signals.h"
#include "platform/testing/memory_terminal.h"
#include "shared/list_record.h"

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the string must be writable, and `path_` can be taken
  // from it only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "darudazo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "TempDir: the failed test's folder is kept: %s\n", path_.c_str());
    return;
  }
  std::error_code ignored;
  // Tests make files read-only; give the owner write access back so that
  // everything can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // The iterator enters a folder only when it moves on from that entry, so a folder closed to
    // its owner is opened here before its content is listed. Write access to the folder itself is
    // what lets remove_all delete the files in it.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

// Expects bare "\n" line ends: "a\nb" becomes "a\r\nb", but text that already has CR LF would get
// a second CR.
std::string Dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path());
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is noticed here too, because writing to a stream that is not open sets its error
  // state.
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string BbsConfigBytes(int records) {
  return std::string(static_cast<std::size_t>(records) * 9711, '\x5A');
}

std::string ListRecordBytes(std::string_view name, std::string_view sysop, std::string_view phone,
                            unsigned char fill) {
  shared::BbsListRecord record;
  // The fill comes first because it covers the whole record; after the fields it would wipe them
  // out.
  record.fill(fill);
  shared::SetField(record, shared::kName, name);
  shared::SetField(record, shared::kSysop, sysop);
  shared::SetField(record, shared::kPhone, phone);
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// A "\n" ends a line rather than starting another: "a\n\nb\n" gives "a", "" and "b", with no empty
// line at the end. A "\r" stays in its line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

RunningProgram::RunningProgram(const ProgramStart& start) {
  // Feeding a program that has ended must fail as a write, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  int input[2];
  int errors[2];
  if (pipe(input) != 0 || pipe(errors) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : start.variables) {
    environment.push_back(name + "=" + value);
  }
  // These pointers lead into the strings of `environment`, which must therefore not change until
  // execve has used them; the same goes for `command` and `argv` below.
  std::vector<char*> envp;
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  // The wrapper's words come first, then the program, then its arguments, so the wrapper receives
  // the program as part of its own command line.
  std::vector<std::string> command = start.wrapper;
  command.push_back(start.program.empty() ? std::string(DARUDAZO_BINARY) : start.program.string());
  command.insert(command.end(), start.arguments.begin(), start.arguments.end());
  // Everything the child needs is made before the fork: other threads of
  // the test may hold the allocator's lock at that moment.
  if (command[0].front() != '/') {
    // execve does not search PATH, so a bare "strace" is turned into "/usr/bin/strace".
    command[0] = "/usr/bin/" + command[0];
  }
  std::vector<char*> argv;
  for (auto& word : command) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  int console = -1;
  int output[2] = {-1, -1};
  if (start.console == ProgramStart::Console::kTerminal) {
    // forkpty puts the terminal on the child's descriptors 0, 1 and 2. The child then replaces its
    // input and standard error with the pipes, and since `output` stays at -1, only the console
    // remains on the terminal.
    pid_ = forkpty(&console, nullptr, nullptr, nullptr);
  } else {
    if (pipe(output) != 0) {
      throw std::runtime_error("pipe failed");
    }
    if (start.console == ProgramStart::Console::kUnreadPipe) {
      fcntl(output[1], F_SETPIPE_SZ, 4096);
    }
    pid_ = fork();
  }
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    dup2(input[0], STDIN_FILENO);
    if (output[1] >= 0) {
      dup2(output[1], STDOUT_FILENO);
    }
    dup2(errors[1], STDERR_FILENO);
    // The child must not keep the writing end of its own input pipe, or it would never see the end
    // of its input. Descriptors up to 2 are spared, as they are now its standard ones.
    for (int fd : {input[0], input[1], errors[0], errors[1], output[0], output[1]}) {
      if (fd > STDERR_FILENO) {
        close(fd);
      }
    }
    // This has to follow the dup2 calls, which would open these descriptors again.
    for (int fd : start.closed_descriptors) {
      close(fd);
    }
    // An ignored signal stays ignored across execve, and so does the mask of blocked ones. Without
    // this the program would inherit the SIGPIPE setting made above.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    auto limit = [](int resource, std::optional<std::uint64_t> value) {
      if (!value) {
        return;
      }
      struct rlimit bounds {
        static_cast<rlim_t>(*value), static_cast<rlim_t>(*value)
      };
      if (setrlimit(resource, &bounds) != 0) {
        // _exit leaves without running the test's exit handlers or flushing its copied buffers.
        // The code names the step that failed: 126 a limit, 125 the change of user, 127 the
        // directory or the start itself.
        _exit(126);
      }
    };
    limit(RLIMIT_FSIZE, start.file_size_limit);
    limit(RLIMIT_AS, start.memory_limit);
    // The user is changed last, since a process that has given up root may no longer change its
    // groups. The chdir after it is done with the new user's rights.
    if (start.user &&
        (setgroups(0, nullptr) != 0 || setgid(start.user->gid) != 0 || setuid(start.user->uid) != 0)) {
      _exit(125);
    }
    if (chdir(start.directory.c_str()) != 0) {
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent gives up its copies of the child's ends; while it held a writing end, the readers
  // would never reach the end of the output.
  close(input[0]);
  close(errors[1]);
  if (output[1] >= 0) {
    close(output[1]);
    console = output[0];
  }
  input_ = input[1];
  if (start.console == ProgramStart::Console::kUnreadPipe) {
    unread_console_ = console;
  } else {
    console_reader_ = std::thread([this, console] { ReadAll(console, console_); });
  }
  error_reader_ = std::thread([this, fd = errors[0]] { ReadAll(fd, error_output_); });
}

// The kill comes before the joins because a reader thread returns only when the writing end of its
// pipe or terminal is closed.
RunningProgram::~RunningProgram() {
  CloseInput();
  if (!exit_code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (unread_console_ >= 0) {
    close(unread_console_);
  }
  if (console_reader_.joinable()) {
    console_reader_.join();
  }
  if (error_reader_.joinable()) {
    error_reader_.join();
  }
}

// Takes over `fd` and closes it at the end. It runs on the reader threads, and for an unread pipe
// on the thread that calls WaitForExit.
void RunningProgram::ReadAll(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n;
  // A pseudo-terminal's master side reports EIO once the program has ended.
  // A signal caught in the test's own process only interrupts the read.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n < 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    into.append(buffer, static_cast<std::size_t>(n));
    grown_.notify_all();
  }
  close(fd);
}

// Loops because a write may take only part of the bytes, and blocks while the pipe is full. It
// gives up without a report at the first write that fails, as when the program has ended.
void RunningProgram::Feed(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && input_ >= 0) {
    ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void RunningProgram::CloseInput() {
  if (input_ >= 0) {
    close(input_);
  }
  // The -1 makes a second call do nothing, so the destructor can call this after a test has.
  input_ = -1;
}

void RunningProgram::Signal(int signal) { kill(pid_, signal); }

// `of` must be one of the two strings that `mutex_` guards. The whole text is searched, so what
// came before the call counts too; a program that ends without writing `text` does not cut the
// wait short.
bool RunningProgram::WaitFor(const std::string& of, std::string_view text,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return grown_.wait_for(lock, timeout, [&] { return of.find(text) != std::string::npos; });
}

bool RunningProgram::WaitForConsole(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(console_, text, timeout);
}

bool RunningProgram::WaitForConsoleToBlock(std::chrono::milliseconds timeout) {
  const int capacity = fcntl(unread_console_, F_GETPIPE_SZ);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int held = -1;
  auto held_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    int now = 0;
    // Looked at without reaping it, so that WaitForExit still sees the end.
    siginfo_t ended{};
    // With WNOHANG, waitid succeeds and leaves `si_pid` at 0 while the program runs, so any other
    // value means it has ended. Without an unread pipe, `capacity` is -1 and the answer is false
    // at once.
    if (capacity <= 0 || ioctl(unread_console_, FIONREAD, &now) != 0 ||
        waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0) {
      return false;
    }
    if (now != held) {
      held = now;
      held_since = std::chrono::steady_clock::now();
    }
    // Nearly full, and no byte more for a while: the next write does not
    // fit, and waits.
    if (held > capacity - 256 &&
        std::chrono::steady_clock::now() - held_since > std::chrono::milliseconds(100)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool RunningProgram::WaitForErrorOutput(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(error_output_, text, timeout);
}

std::optional<int> RunningProgram::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exit_code_) {
    int status = 0;
    // Checked before the deadline, so even a timeout of zero looks once. A process can be reaped
    // only once, which is why the code is kept for later calls.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // An exit with 3 gives 3; an end by SIGTERM (15) gives 143.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (exit_code_) {
    // Everything it wrote is there once it has ended.
    if (unread_console_ >= 0) {
      ReadAll(unread_console_, console_);
      // ReadAll has closed the descriptor, and the destructor must not close it again.
      unread_console_ = -1;
    }
    if (console_reader_.joinable()) {
      console_reader_.join();
    }
    if (error_reader_.joinable()) {
      error_reader_.join();
    }
  }
  return exit_code_;
}

std::string RunningProgram::Console() {
  std::lock_guard lock(mutex_);
  return console_;
}

std::string RunningProgram::ErrorOutput() {
  std::lock_guard lock(mutex_);
  return error_output_;
}

Outcome RunProgramBinary(const std::filesystem::path& directory, const Variables& variables,
                         std::string_view standard_input, const std::vector<std::string>& arguments) {
  ProgramStart start(directory);
  start.variables = variables;
  start.arguments = arguments;
  RunningProgram program(start);
  // Feeding has its own thread because input larger than the pipe blocks until the program reads
  // it, and the wait below must run meanwhile.
  std::thread feeder([&program, data = std::string(standard_input)] {
    program.Feed(data);
    program.CloseInput();
  });
  Outcome outcome;
  // A program still running after two minutes is reported as -1.
  outcome.exit_code = program.WaitForExit(std::chrono::minutes(2)).value_or(-1);
  feeder.join();
  outcome.console = program.Console();
  outcome.error_output = program.ErrorOutput();
  return outcome;
}

CaughtStopSignals::CaughtStopSignals() {
  // Caught from their defaults, as in a program started from a shell.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // One call sets the default and saves the old handling, which the destructor puts back from
    // the same index.
    sigaction(kSignals[i], &defaults, &saved_[i]);
  }
  platform::CatchStopSignals();
  platform::ForgetStopSignals();
}

CaughtStopSignals::~CaughtStopSignals() {
  platform::ForgetStopSignals();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &saved_[i], nullptr);
  }
}

// Fills the same Outcome as RunProgramBinary, and also `coloured` and `standard_output`, which
// that one leaves empty.
Outcome RunProgramInProcess(const std::filesystem::path& directory, platform::Date today,
                            const Variables& variables, int break_at) {
  platform::RealDisk disk(directory);
  platform::MemoryTerminal terminal;
  terminal.BreakAtOperation(break_at);
  platform::FixedClock clock(today);
  platform::MapEnvironment environment({variables.begin(), variables.end()});
  platform::Host host{disk, terminal, clock, environment};
  Outcome outcome;
  outcome.exit_code = driver::RunProgram(host);
  outcome.console = terminal.text();
  outcome.coloured = terminal.coloured_text();
  outcome.standard_output = terminal.standard_output();
  outcome.error_output = terminal.notes();
  return outcome;
}

bool WaitForSize(const std::filesystem::path& file, std::uintmax_t size, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    // For a file not there yet, file_size sets `error` and gives the largest possible value, so
    // the loop goes on. The size must match exactly: a file seen only after it has grown past
    // `size` does not count.
    if (std::filesystem::file_size(file, error) == size) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace testing_support
