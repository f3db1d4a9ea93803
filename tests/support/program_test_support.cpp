#include "program_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "shared/list_record.h"
#include "driver/run.h"
#include "platform/memory_terminal.h"
#include "platform/real_disk.h"
#include "platform/stop_signals.h"

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "darudazo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make files read-only; give the owner write access back so that
  // everything can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string Dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string BbsConfigBytes(int records) { return std::string(static_cast<std::size_t>(records) * 9711, '\x5A'); }

std::string ListRecordBytes(std::string_view name, std::string_view sysop, std::string_view phone,
                            unsigned char fill) {
  shared::BbsListRecord record;
  record.fill(fill);
  shared::SetField(record, shared::kName, name);
  shared::SetField(record, shared::kSysop, sysop);
  shared::SetField(record, shared::kPhone, phone);
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Outcome RunProgramBinary(const std::filesystem::path& directory, const Variables& variables,
                         std::string_view standard_input) {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    if (chdir(directory.c_str()) != 0) _exit(127);
    char* argv[] = {const_cast<char*>(DARUDAZO_BINARY), nullptr};
    execve(DARUDAZO_BINARY, argv, envp.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  std::thread feeder([fd = input[1], data = std::string(standard_input)] {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  Outcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(output[0], buffer, sizeof buffer)) > 0) outcome.console.append(buffer, static_cast<std::size_t>(n));
  close(output[0]);
  feeder.join();
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

CaughtStopSignals::CaughtStopSignals() {
  // Caught from their defaults, as in a program started from a shell.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &defaults, &saved_[i]);
  platform::CatchStopSignals();
  (void)platform::TakeStopSignal();
}

CaughtStopSignals::~CaughtStopSignals() {
  (void)platform::TakeStopSignal();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

Outcome RunProgramInProcess(const std::filesystem::path& directory, platform::Date today,
                            const Variables& variables) {
  platform::RealDisk disk(directory);
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(today);
  platform::MapEnvironment environment({variables.begin(), variables.end()});
  platform::Host host{disk, terminal, clock, environment};
  Outcome outcome;
  outcome.exit_code = driver::RunProgram(host);
  outcome.console = terminal.text();
  outcome.coloured = terminal.coloured_text();
  outcome.standard_output = terminal.standard_output();
  return outcome;
}

}  // namespace testing_support
