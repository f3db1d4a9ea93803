// Whole runs seen on the console: colours, the break key, the terminal's
// escape sequences and the error report.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "driver/run.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "program_test_support.h"

namespace {

using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::TempDir;
using testing_support::WriteFile;

// A run on files in memory whose net holds no node, so that it adds nothing
// and ends normally.
struct MemoryRun {
  // MYNET 512 names the net that the Host line opens, so the net is found and a run ends with 0
  // rather than kNetNotFoundExitCode, although no node follows the Host line.
  MemoryRun() {
    disk.AddFile("darudazo.cfg", Dos("NODELIST net.nl\nMYNET 512\n"));
    disk.AddFile("net.nl", Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"));
    disk.AddFile("config.bbs", BbsConfigBytes());
    disk.AddFile("bbslist.bbs", ListRecordBytes("Board", "Sysop", "1"));
  }
  // A test must add its files and arm its break before this call, and reads the terminal member
  // after it.
  int Run() {
    platform::Host host{disk, terminal, clock, environment};
    return driver::RunProgram(host);
  }
  platform::MemoryDisk disk;
  platform::MemoryTerminal terminal;
  platform::FixedClock clock{testing_support::kSomeWednesday};
  platform::MapEnvironment environment;
};

TEST(ConsoleRun, BannerFirstLineIsLightCyanAndEverythingElseCyan) {
  MemoryRun memory;
  ASSERT_EQ(memory.Run(), 0);

  const std::string& coloured = memory.terminal.coloured_text();
  // Searching backwards from position 0 can match only at position 0, so a result of 0 means that
  // the text starts with the banner.
  EXPECT_EQ(coloured.rfind("{11}Darudazo version v1.00/80386 release\n{3}For converting", 0), 0u) << coloured;
  // Only the banner's first line changes the colour away from cyan.
  EXPECT_EQ(coloured.find("{11}", 1), std::string::npos);
  EXPECT_EQ(memory.terminal.clear_count(), 1);
}

TEST(ConsoleRun, BreakEndsTheRunAtTheNextConsoleOperation) {
  // Each break point gets a fresh MemoryRun, since the terminal keeps the text and the armed break
  // of the run before.
  for (int operation : {1, 5, 12}) {
    SCOPED_TRACE(operation);
    MemoryRun memory;
    memory.terminal.BreakAtOperation(operation);

    EXPECT_EQ(memory.Run(), 255);

    std::vector<std::string> lines = memory.terminal.Lines();
    // Stops the test here on an empty result, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // The "^C" stands where the cursor was, also in the middle of a line.
    EXPECT_TRUE(lines.back().ends_with("^C")) << lines.back();
    EXPECT_EQ(memory.terminal.text().back(), '\n');
    EXPECT_EQ(memory.terminal.text().find("Finished."), std::string::npos);
    EXPECT_EQ(memory.terminal.standard_output(), "") << "a break writes no error report";
    EXPECT_EQ(memory.terminal.notes(), "darudazo: stopped by a break (SIGINT, Ctrl-C)\n");
  }
}

TEST(ConsoleRun, StopAfterBannerLeavesNoCountLine) {
  MemoryRun memory;
  // 346 bytes are one 345-byte piece and a single byte left over, a length at which the run is
  // expected to end with run-time error 100.
  memory.disk.AddFile("bbslist.bbs", std::string(345 + 1, 'x'));

  EXPECT_EQ(memory.Run(), 100);

  // regex_match has to cover the whole text, so standard output may hold this one line and nothing
  // else; the address may be any two groups of four hex digits.
  EXPECT_TRUE(std::regex_match(memory.terminal.standard_output(),
                               std::regex("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")));
  EXPECT_EQ(memory.terminal.text().find("different systems listed now."), std::string::npos);
  EXPECT_EQ(memory.terminal.text().find("Finished."), std::string::npos);
}

// Runs the built program with a pseudo-terminal as its standard output and
// returns everything it wrote there.
std::string RunOnTerminal(const std::filesystem::path& directory, const char* no_color) {
  int master = -1;
  // In the child forkpty returns 0, with the new terminal as its standard input, output and error.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) {
      // _exit skips the exit handlers and stdio buffers that the child copied from the test
      // process.
      _exit(127);
    }
    // Starting from an empty environment keeps a NO_COLOR or VARN set by whoever runs the tests
    // out of the program.
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    if (no_color != nullptr) {
      setenv("NO_COLOR", no_color, 1);
    }
    // Replaces the terminal as standard input, so that a read gets end of file instead of waiting
    // for a key.
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    execl(DARUDAZO_BINARY, DARUDAZO_BINARY, nullptr);
    // Reached only if execl fails, as it does not return otherwise.
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  ssize_t n;
  // The terminal's master side reports EIO once the program has ended.
  while ((n = read(master, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  // Waiting comes after the reading loop: a child that had filled the terminal's buffer would
  // block, and never end, if nobody read from it. The exit status is dropped, so callers judge by
  // the output alone.
  waitpid(child, &status, 0);
  return output;
}

TEST(ConsoleRun, OnATerminalColoursAreSgrAndResetAtTheEnd) {
  TempDir dir;
  WriteFile(dir / "darudazo.cfg", Dos("NODELIST empty.nl\n"));
  WriteFile(dir / "empty.nl", "");
  WriteFile(dir / "config.bbs", BbsConfigBytes());

  std::string output = RunOnTerminal(dir.path(), nullptr);

  // The screen is cleared and the cursor sent home before the first colour; 0;1;36;40 is reset,
  // bold, cyan on black, and the next line drops the 1.
  EXPECT_EQ(output.rfind("\x1b[2J\x1b[H\x1b[0;1;36;40mDarudazo version v1.00/80386 release", 0), 0u)
      << output;
  EXPECT_NE(output.find("\x1b[0;36;40mFor converting nodelist"), std::string::npos);
  EXPECT_NE(output.find("\u2500\u2500\u2500"), std::string::npos) << "code page 437 is shown as UTF-8";
  // The reset is four bytes long, ESC [ 0 m, so it has to be the very last thing written.
  EXPECT_EQ(output.substr(output.size() - 4), "\x1b[0m");
}

TEST(ConsoleRun, NoColorKeepsClearingButDropsColours) {
  TempDir dir;
  WriteFile(dir / "darudazo.cfg", Dos("NODELIST empty.nl\n"));
  WriteFile(dir / "empty.nl", "");
  WriteFile(dir / "config.bbs", BbsConfigBytes());

  std::string output = RunOnTerminal(dir.path(), "1");

  EXPECT_EQ(output.rfind("\x1b[2J\x1b[HDarudazo version", 0), 0u) << output;
  // Colour sequences start with ESC [ 0 and a semicolon, as in 0;36;40, which the clearing
  // sequences do not contain.
  EXPECT_EQ(output.find("\x1b[0;"), std::string::npos);
}

TEST(ConsoleRun, PipedOutputHoldsNoEscapeSequence) {
  TempDir dir;
  WriteFile(dir / "darudazo.cfg", Dos("NODELIST empty.nl\n"));
  WriteFile(dir / "empty.nl", "");
  WriteFile(dir / "config.bbs", BbsConfigBytes());

  testing_support::Outcome outcome = testing_support::RunProgramBinary(dir.path());

  // No MYNET: the run finishes without finding a net.
  EXPECT_EQ(outcome.exit_code, testing_support::kNetNotFoundExitCode);
  EXPECT_EQ(outcome.console.find('\x1b'), std::string::npos);
  // A terminal turns each line feed into CR LF on output; through a pipe the bare line feed has to
  // arrive unchanged.
  EXPECT_EQ(outcome.console.find('\r'), std::string::npos);
  EXPECT_EQ(outcome.console.rfind("Darudazo version v1.00/80386 release\n", 0), 0u);
}

}  // namespace
