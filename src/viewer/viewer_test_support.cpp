#include "viewer/viewer_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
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

Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory,
                   const std::vector<std::string>& environment) {
  // The streams go to files beside the directory, so that the run leaves the
  // directory itself as the program left it.
  TempDir capture;
  const auto out_path = capture / "stdout";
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

  pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(out_path);
  outcome.err = ReadFile(err_path);
  return outcome;
}

}  // namespace viewer::testing_support
