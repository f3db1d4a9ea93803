#include "platform/terminal/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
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

// Sets an environment variable (or removes it) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      saved_ = old;
    }
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class NoColorVariable : public ScopedVariable {
 public:
  explicit NoColorVariable(const std::optional<std::string>& value) : ScopedVariable("NO_COLOR", value) {}
};

class TermVariable : public ScopedVariable {
 public:
  explicit TermVariable(const std::optional<std::string>& value) : ScopedVariable("TERM", value) {}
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
  // A terminal that knows escape sequences, whatever the tests run in.
  TermVariable term("xterm");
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

// TERM=dumb is a terminal that shows no escape sequences: plain text, and
// no clear either, unlike NO_COLOR.
TEST(RealTerminalOutput, DumbTerminalGetsPlainText) {
  testing_support::TempDir temp;
  PseudoTerminal terminal_device;
  if (!terminal_device.ok()) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  TermVariable term("dumb");
  NoColorVariable no_color(std::nullopt);
  std::fflush(nullptr);
  int saved = dup(STDOUT_FILENO);
  dup2(terminal_device.slave(), STDOUT_FILENO);
  {
    RealTerminal terminal;
    WriteSample(terminal);
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(terminal_device.Drain(), kSamplePlain);
}

TEST(ColourModeChoice, ByDeviceNoColorAndTerm) {
  testing_support::TempDir temp;
  struct ModeCase {
    OutputDevice device;
    const char* no_color;
    const char* term;
    ColourMode expected;
  };
  const std::vector<ModeCase> cases = {
      {OutputDevice::kTerminal, nullptr, nullptr, ColourMode::kColour},
      {OutputDevice::kTerminal, nullptr, "xterm-256color", ColourMode::kColour},
      {OutputDevice::kTerminal, "", "linux", ColourMode::kColour},
      {OutputDevice::kTerminal, "1", "xterm", ColourMode::kNoColour},
      {OutputDevice::kTerminal, nullptr, "dumb", ColourMode::kPlain},
      {OutputDevice::kTerminal, "1", "dumb", ColourMode::kPlain},
      {OutputDevice::kTerminal, "", "dumb", ColourMode::kPlain},
      // Only the name itself.
      {OutputDevice::kTerminal, nullptr, "dumber", ColourMode::kColour},
      {OutputDevice::kTerminal, nullptr, "DUMB", ColourMode::kColour},
      {OutputDevice::kTerminal, nullptr, "", ColourMode::kColour},
      {OutputDevice::kOther, nullptr, nullptr, ColourMode::kPlain},
      {OutputDevice::kOther, "1", "xterm", ColourMode::kPlain},
      {OutputDevice::kOther, nullptr, "dumb", ColourMode::kPlain},
  };
  for (const ModeCase& test : cases) {
    SCOPED_TRACE(std::string(test.device == OutputDevice::kTerminal ? "terminal" : "pipe") + ", NO_COLOR " +
                 (test.no_color ? test.no_color : "unset") + ", TERM " + (test.term ? test.term : "unset"));
    EXPECT_EQ(ChooseColourMode(test.device, test.no_color, test.term), test.expected);
  }
}

// Puts `fd` in the place of a standard descriptor for the life of the
// object; -1 leaves the standard descriptor closed.
class DescriptorSwap {
 public:
  DescriptorSwap(int standard, int fd) : standard_(standard), saved_(dup(standard)) {
    std::fflush(nullptr);
    if (fd >= 0) {
      dup2(fd, standard_);
    } else {
      close(standard_);
    }
  }
  ~DescriptorSwap() {
    dup2(saved_, standard_);
    close(saved_);
  }
  DescriptorSwap(const DescriptorSwap&) = delete;
  DescriptorSwap& operator=(const DescriptorSwap&) = delete;

 private:
  int standard_;
  int saved_;
};

// A standard output that was closed at the start fails every console write
// with 103, as the closed descriptor did, though /dev/null (here a file)
// stands in its place.
TEST(RealTerminalFailures, ClosedStandardOutputFailsWith103) {
  for (ColourMode mode : {ColourMode::kColour, ColourMode::kNoColour, ColourMode::kPlain}) {
    SCOPED_TRACE(static_cast<int>(mode));
    testing_support::TempDir temp;
    CapturedStandardOutput captured(temp / "stand-in");
    {
      RealTerminal terminal(mode, ClosedStandardStreams{false, true, false});
      terminal.SetColour(11);
      const std::vector<Status> results = {terminal.Write("Darudazo"), terminal.EndLine(),
                                           terminal.WriteStandardOutput("Runtime error 103 at 0001:0002.\n")};
      for (const Status& status : results) {
        EXPECT_EQ(status.error(), kFileNotOpen);
        EXPECT_EQ(CauseText(status), "closed when the program started");
      }
      // Clearing writes nothing where there is no terminal, as before.
      EXPECT_EQ(terminal.ClearScreen().error(), mode == ColourMode::kPlain ? kNoError : kFileNotOpen);
    }
    EXPECT_EQ(captured.Restore(), "");
  }
}

TEST(RealTerminalFailures, FullDiskAndAReaderThatWentAway) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;  // SIGPIPE ignored, as in a run
  int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    DescriptorSwap swap(STDOUT_FILENO, full);
    RealTerminal terminal(ColourMode::kPlain);
    Status written = terminal.Write("a line");
    EXPECT_EQ(written.error(), kDiskWriteError);
    EXPECT_EQ(CauseText(written), "No space left on device");
    close(full);
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  {
    DescriptorSwap swap(STDOUT_FILENO, ends[1]);
    RealTerminal terminal(ColourMode::kPlain);
    Status written = terminal.EndLine();
    EXPECT_EQ(written.error(), kAccessDenied);
    EXPECT_EQ(CauseText(written), "Broken pipe");
  }
  close(ends[1]);
}

// A note for a standard error that fails, or that was closed at the start,
// is dropped: no word about it anywhere, and the console goes on.
TEST(RealTerminalFailures, ANoteThatCannotBeWrittenIsDropped) {
  testing_support::TempDir temp;
  CapturedStandardOutput captured(temp / "stdout");
  {
    DescriptorSwap closed_error(STDERR_FILENO, -1);
    RealTerminal terminal(ColourMode::kPlain);
    terminal.WriteNote("darudazo: a note");
    EXPECT_TRUE(terminal.Write("still shown").ok());
  }
  const testing_support::TempDir other;
  const std::filesystem::path stand_in = other / "stderr";
  int fd = open(stand_in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    DescriptorSwap error(STDERR_FILENO, fd);
    RealTerminal terminal(ColourMode::kPlain, ClosedStandardStreams{false, false, true});
    terminal.WriteNote("darudazo: a note");
  }
  close(fd);
  EXPECT_EQ(testing_support::ReadFile(stand_in), "");
  EXPECT_EQ(captured.Restore(), "still shown");
}

// A pipe that nobody reads, full to the brim: the next write waits.
struct FullPipe {
  FullPipe() {
    if (pipe(ends) != 0) {
      return;
    }
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(ends[1], block.data(), block.size()) > 0 || errno == EINTR) {
    }
    // A byte at a time fills the last gap.
    while (write(ends[1], "x", 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
  }
  ~FullPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

// Sends `signal` to this process after `delay`, from a thread that takes no
// signal itself, so that the signal and the wake-ups reach the call waiting
// in the test's own thread.
class DelayedSignal {
 public:
  DelayedSignal(int signal, std::chrono::milliseconds delay)
      : thread_([signal, delay] {
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);
          std::this_thread::sleep_for(delay);
          kill(getpid(), signal);
        }) {}
  ~DelayedSignal() { thread_.join(); }
  DelayedSignal(const DelayedSignal&) = delete;
  DelayedSignal& operator=(const DelayedSignal&) = delete;

 private:
  std::thread thread_;
};

// A console write that waits on a full pipe ends when a stop signal or a
// break comes, and once one has come, no later write waits: the "^C" of the
// break, the colour reset at the end, a note on a full standard error.
TEST(RealTerminalBlockedWrite, EndsAtAStopSignalAndNothingWaitsAfterIt) {
  testing_support::TempDir temp;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(StopSignalName(signal));
    testing_support::CaughtStopSignals caught;
    FullPipe output;
    FullPipe errors;
    DescriptorSwap swap_output(STDOUT_FILENO, output.ends[1]);
    DescriptorSwap swap_error(STDERR_FILENO, errors.ends[1]);
    const auto start = std::chrono::steady_clock::now();
    std::optional<RealTerminal> terminal(std::in_place, ColourMode::kColour);
    terminal->SetColour(11);
    Status written;
    {
      DelayedSignal stop(signal, std::chrono::milliseconds(100));
      written = terminal->Write("Adding systems, this may take a few seconds");
    }
    // It waited for the signal.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(written.host_errno(), EINTR);
    EXPECT_EQ(terminal->PendingBreak().signal, signal);
    EXPECT_EQ(terminal->TakeBreak().signal, signal);
    EXPECT_EQ(terminal->Write("^C").host_errno(), EINTR);
    EXPECT_EQ(terminal->EndLine().host_errno(), EINTR);
    terminal->WriteNote("darudazo: stopped by SIGTERM");
    terminal.reset();  // the colour reset gives up too
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

// A signal that is waiting to be taken cuts no write that the output takes:
// the run acts on it at its next console operation, as before.
TEST(RealTerminalBlockedWrite, AWriteThatDoesNotWaitGoesOutWhole) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    DescriptorSwap swap(STDOUT_FILENO, ends[1]);
    RealTerminal terminal(ColourMode::kPlain);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(terminal.Write("Finished.").ok());
    EXPECT_TRUE(terminal.EndLine().ok());
    EXPECT_EQ(terminal.PendingBreak().kind, BreakKind::kSignal);
  }
  close(ends[1]);
  char buffer[32];
  ssize_t n = read(ends[0], buffer, sizeof buffer);
  close(ends[0]);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "Finished.\n");
}

TEST(RealTerminalBreak, PendingBreakLooksWithoutTaking) {
  testing_support::TempDir temp;
  testing_support::CaughtStopSignals caught;
  RealTerminal terminal(ColourMode::kPlain);
  EXPECT_FALSE(terminal.PendingBreak());
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_EQ(terminal.PendingBreak().kind, BreakKind::kSignal);
  EXPECT_EQ(terminal.PendingBreak().signal_name, "SIGHUP");
  EXPECT_EQ(terminal.TakeBreak().signal, SIGHUP);
  EXPECT_FALSE(terminal.PendingBreak());
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(terminal.PendingBreak().kind, BreakKind::kKeyboard);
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
