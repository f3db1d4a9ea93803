#include "platform/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program_test_support.h"

namespace platform {
namespace {

TEST(RealTerminalColours, SgrSequenceOfEachAttribute) {
  testing_support::TempDir temp;
  struct ColourCase {
    TextColour colour;
    std::string sequence;
  };
  const std::vector<ColourCase> cases = {
      {11, "\x1b[0;1;36;40m"},    // light cyan on black
      {3, "\x1b[0;36;40m"},       // cyan on black
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x00, "\x1b[0;30;40m"},    // black on black
      {0x1E, "\x1b[0;1;33;44m"},  // yellow on blue
      {0x4F, "\x1b[0;1;37;41m"},  // white on red
      {0x20, "\x1b[0;30;42m"},    // black on green
      {0x71, "\x1b[0;34;47m"},    // blue on light grey
      {0x5C, "\x1b[0;1;31;45m"},  // light red on magenta
      {0x62, "\x1b[0;32;43m"},    // green on brown
      {0x36, "\x1b[0;33;46m"},    // brown on cyan
  };
  for (const ColourCase& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.colour));
    EXPECT_EQ(RealTerminal::ColourSequence(test.colour), test.sequence);
  }
}

// Sends the standard output into a file for the life of the object.
class CapturedStandardOutput {
 public:
  explicit CapturedStandardOutput(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(nullptr);
    saved_ = dup(STDOUT_FILENO);
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~CapturedStandardOutput() { Restore(); }
  CapturedStandardOutput(const CapturedStandardOutput&) = delete;
  CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

  // Gives the standard output back and returns what was written to it.
  std::string Restore() {
    if (saved_ >= 0) {
      std::fflush(nullptr);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      saved_ = -1;
    }
    return testing_support::ReadFile(file_);
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

// What the console writes for a few lines in two colours and a clear.
void WriteSample(RealTerminal& terminal) {
  terminal.SetColour(11);
  (void)terminal.Write("Darudazo \xC4\xC4");
  (void)terminal.EndLine();
  terminal.SetColour(3);
  (void)terminal.ClearScreen();
  (void)terminal.Write("one, ");
  terminal.SetColour(3);
  (void)terminal.Write("same colour");
  (void)terminal.EndLine();
  terminal.SetColour(11);
  (void)terminal.EndLine();  // no text: no colour sequence yet
  terminal.SetColour(3);
  (void)terminal.Write("back");
  (void)terminal.EndLine();
}

const std::string kSampleInColour =
    "\x1b[0;1;36;40mDarudazo \u2500\u2500\n"
    "\x1b[0;36;40m\x1b[2J\x1b[Hone, same colour\n"
    "\n"
    "back\n"
    "\x1b[0m";
const std::string kSamplePlain = "Darudazo \u2500\u2500\none, same colour\n\nback\n";
const std::string kSampleNoColour = "Darudazo \u2500\u2500\n\x1b[2J\x1b[Hone, same colour\n\nback\n";

TEST(RealTerminalOutput, WhatEachModeWrites) {
  struct ModeCase {
    std::string name;
    ColourMode mode;
    std::string expected;
  };
  const std::vector<ModeCase> cases = {
      {"colour", ColourMode::kColour, kSampleInColour},
      {"plain", ColourMode::kPlain, kSamplePlain},
      {"no colour", ColourMode::kNoColour, kSampleNoColour},
  };
  for (const ModeCase& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::TempDir temp;
    CapturedStandardOutput captured(temp / "stdout");
    {
      RealTerminal terminal(test.mode);
      WriteSample(terminal);
    }
    EXPECT_EQ(captured.Restore(), test.expected);
  }
}

TEST(RealTerminalOutput, NoColourChangeNoSequenceAndNoReset) {
  testing_support::TempDir temp;
  CapturedStandardOutput captured(temp / "stdout");
  {
    RealTerminal terminal(ColourMode::kColour);
    (void)terminal.Write("in the terminal's own colours");
    (void)terminal.EndLine();
  }
  EXPECT_EQ(captured.Restore(), "in the terminal's own colours\n");
}

TEST(RealTerminalOutput, StandardOutputBytesAreUntranslated) {
  for (ColourMode mode : {ColourMode::kColour, ColourMode::kPlain}) {
    testing_support::TempDir temp;
    CapturedStandardOutput captured(temp / "stdout");
    {
      RealTerminal terminal(mode);
      (void)terminal.Write("before ");
      (void)terminal.WriteStandardOutput("\xC4\xB0 raw\r\n");
      (void)terminal.WriteStandardOutput("Runtime error 100 at 0001:0002.\n");
    }
    EXPECT_EQ(captured.Restore(), "before \xC4\xB0 raw\r\nRuntime error 100 at 0001:0002.\n");
  }
}

// The standard output is a file, not a terminal: plain text, whatever
// NO_COLOR says.
TEST(RealTerminalOutput, FileOnStandardOutputGetsPlainText) {
  testing_support::TempDir temp;
  CapturedStandardOutput captured(temp / "stdout");
  {
    RealTerminal terminal;
    WriteSample(terminal);
  }
  EXPECT_EQ(captured.Restore(), kSamplePlain);
}

// Sets NO_COLOR (or removes it) for the life of the object.
class NoColorVariable {
 public:
  explicit NoColorVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("NO_COLOR")) {
      saved_ = old;
    }
    if (value) {
      setenv("NO_COLOR", value->c_str(), 1);
    } else {
      unsetenv("NO_COLOR");
    }
  }
  ~NoColorVariable() {
    if (saved_) {
      setenv("NO_COLOR", saved_->c_str(), 1);
    } else {
      unsetenv("NO_COLOR");
    }
  }
  NoColorVariable(const NoColorVariable&) = delete;
  NoColorVariable& operator=(const NoColorVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A pseudo-terminal in raw mode, so its bytes come out as they went in.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
      return;
    }
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
      return;
    }
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) {
      close(slave_);
    }
    if (master_ >= 0) {
      close(master_);
    }
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

  // Everything written to the terminal side so far.
  std::string Drain() {
    std::string bytes;
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN) != 0) {
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(RealTerminalOutput, TerminalOnStandardOutputGetsColoursUnlessNoColor) {
  struct TerminalCase {
    std::string name;
    std::optional<std::string> no_color;
    std::string expected;
  };
  const std::vector<TerminalCase> cases = {
      {"NO_COLOR unset", std::nullopt, kSampleInColour},
      {"NO_COLOR empty", "", kSampleInColour},
      {"NO_COLOR set", "1", kSampleNoColour},
  };
  for (const TerminalCase& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::TempDir temp;
    PseudoTerminal terminal_device;
    if (!terminal_device.ok()) {
      GTEST_SKIP() << "no pseudo-terminal available";
    }
    NoColorVariable no_color(test.no_color);
    std::fflush(nullptr);
    int saved = dup(STDOUT_FILENO);
    dup2(terminal_device.slave(), STDOUT_FILENO);
    {
      RealTerminal terminal;
      WriteSample(terminal);
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(terminal_device.Drain(), test.expected);
  }
}

TEST(RealTerminalBreak, InterruptSetsTheFlagOnce) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;
  RealTerminal terminal(ColourMode::kPlain);
  EXPECT_FALSE(terminal.TakeBreak());
  ASSERT_EQ(std::raise(SIGINT), 0);  // the process goes on: only the flag is set
  EXPECT_EQ(terminal.TakeBreak().kind, BreakKind::kKeyboard);
  EXPECT_FALSE(terminal.TakeBreak());
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_TRUE(terminal.TakeBreak());
  EXPECT_FALSE(terminal.TakeBreak());
}

// SIGTERM, SIGHUP and SIGQUIT stop the run like a break, by their own name;
// the first signal to come decides.
TEST(RealTerminalBreak, StopSignalsAreNamedBreaks) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;
  RealTerminal terminal(ColourMode::kPlain);
  struct SignalCase {
    int signal;
    std::string_view name;
  };
  for (const SignalCase& test :
       {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGHUP, "SIGHUP"}, SignalCase{SIGQUIT, "SIGQUIT"}}) {
    SCOPED_TRACE(std::string(test.name));
    ASSERT_EQ(std::raise(test.signal), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    Break taken = terminal.TakeBreak();
    EXPECT_EQ(taken.kind, BreakKind::kSignal);
    EXPECT_EQ(taken.signal, test.signal);
    EXPECT_EQ(taken.signal_name, test.name);
    EXPECT_FALSE(terminal.TakeBreak());
  }
  // Writing past the file-size limit and to a closed pipe are write errors,
  // not the end of the process.
  ASSERT_EQ(std::raise(SIGXFSZ), 0);
  ASSERT_EQ(std::raise(SIGPIPE), 0);
  EXPECT_FALSE(terminal.TakeBreak());
}

// A signal that the program was started with ignored, as nohup ignores
// SIGHUP, stays ignored.
TEST(RealTerminalBreak, SignalIgnoredAtTheStartStaysIgnored) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;
  std::signal(SIGHUP, SIG_IGN);
  RealTerminal terminal(ColourMode::kPlain);
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_FALSE(terminal.TakeBreak());
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(terminal.TakeBreak().signal, SIGTERM);
}

}  // namespace
}  // namespace platform
