#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"

namespace driver {
namespace {

TEST(ParseArguments, OnlyTheOptionsAreTaken) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    DryRunShows shows = DryRunShows::kReport;
  };
  const std::vector<Case> cases = {
      {{}, Action::kRun},
      {{"--dry-run"}, Action::kDryRun},
      {{"-n"}, Action::kDryRun},
      {{"--dry-run", "--show-lists"}, Action::kDryRun, DryRunShows::kReportAndDisplayLists},
      {{"--show-lists", "-n", "-n"}, Action::kDryRun, DryRunShows::kReportAndDisplayLists},
      // The display lists are a dry run's to show.
      {{"--show-lists"}, Action::kRefuse},
      // The help and the version are answered before any run.
      {{"--dry-run", "--help"}, Action::kShowHelp},
      {{"-n", "--version"}, Action::kShowVersion},
      {{"--DRY-RUN"}, Action::kRefuse},
      {{"-N"}, Action::kRefuse},
      {{"--dry-run", "darudazo.cfg"}, Action::kRefuse},
      {{"--help"}, Action::kShowHelp},
      {{"/?"}, Action::kShowHelp},
      {{"--version"}, Action::kShowVersion},
      // The first option decides when both are given.
      {{"--version", "--help"}, Action::kShowVersion},
      {{"--help", "/?"}, Action::kShowHelp},
      {{"-h"}, Action::kShowHelp},
      // Nothing else is an option.
      {{"/h"}, Action::kRefuse},
      {{"/?x"}, Action::kRefuse},
      {{"--HELP"}, Action::kRefuse},
      {{"-"}, Action::kRefuse},
      {{"--"}, Action::kRefuse},
      {{""}, Action::kRefuse},
      {{"darudazo.cfg"}, Action::kRefuse},
      // One unknown argument refuses the whole line, also after an option.
      {{"--help", "extra"}, Action::kRefuse},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) {
      shown += "[" + std::string(argument) + "]";
    }
    SCOPED_TRACE(shown);
    Request request = ParseArguments(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.shows, c.shows);
    EXPECT_EQ(request.problem.empty(), c.action != Action::kRefuse);
  }
}

TEST(ParseArguments, TheRefusalNamesTheArgumentWithoutControlBytes) {
  struct Case {
    std::string_view argument;
    std::string_view shown;
  };
  const std::vector<Case> cases = {
      {"--bogus", "\"--bogus\""},
      {"", "\"\""},
      // An escape sequence or a line end in an argument reaches the
      // terminal as text, never as a control.
      {"\x1b[2J", "\"\\x1B[2J\""},
      {"two\nlines", "\"two\\x0Alines\""},
      {"C:\\NODES", "\"C:\\x5CNODES\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "\"Gr\\xC3\\xBC\\xC3\\x9Fe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    std::vector<std::string_view> arguments = {c.argument};
    Request request = ParseArguments(arguments);
    ASSERT_EQ(request.action, Action::kRefuse);
    EXPECT_NE(request.problem.find(c.shown), std::string::npos) << request.problem;
    EXPECT_EQ(request.problem.find('\n'), std::string::npos);
    EXPECT_EQ(request.problem.find('\x1b'), std::string::npos);
    EXPECT_TRUE(request.problem.starts_with("darudazo: ")) << request.problem;
  }
}

// A console whose standard output cannot be written, as on a full disk.
class FullOutputTerminal : public platform::MemoryTerminal {
 public:
  platform::Status WriteStandardOutput(std::string_view) override {
    return platform::Status(101, platform::HostCause(ENOSPC));
  }
};

// The answers come before any step of a run: no console line, no operation
// on the disk at all; the run itself only without arguments.
TEST(RunCommandLine, AnswersWithoutARun) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool full_output;
    int exit_code;
    std::string standard_output;
    std::string note;
  };
  const std::vector<Case> cases = {
      {{"--help"}, false, 0, std::string(HelpText()), ""},
      {{"/?"}, false, 0, std::string(HelpText()), ""},
      {{"--version"}, false, 0, VersionText(), ""},
      {{"--help"},
       true,
       kOutputFailedExitCode,
       "",
       "darudazo: standard output: cannot write the help: No space left on device\n"},
      {{"--version"},
       true,
       kOutputFailedExitCode,
       "",
       "darudazo: standard output: cannot write the version: No space left on device\n"},
      {{"--bogus"},
       false,
       kUsageExitCode,
       "",
       "darudazo: unknown argument \"--bogus\"; a run takes no arguments but --dry-run (darudazo --help "
       "tells more)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.front()) + (c.full_output ? ", output full" : ""));
    platform::MemoryDisk memory;
    platform::FaultInjectingDisk disk(memory);
    platform::MemoryTerminal plain;
    FullOutputTerminal full;
    platform::MemoryTerminal& terminal = c.full_output ? full : plain;
    platform::FixedClock clock({1993, 4, 14, 3});
    platform::MapEnvironment environment;
    platform::Host host{disk, terminal, clock, environment};
    EXPECT_EQ(RunCommandLine(c.arguments, host), c.exit_code);
    EXPECT_EQ(terminal.standard_output(), c.standard_output);
    EXPECT_EQ(terminal.notes(), c.note);
    EXPECT_EQ(terminal.text(), "");
    EXPECT_EQ(terminal.clear_count(), 0);
    EXPECT_TRUE(disk.operations().empty());
  }
}

}  // namespace
}  // namespace driver
