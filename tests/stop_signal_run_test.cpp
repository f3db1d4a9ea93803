// The built program stopped from outside: SIGTERM, SIGHUP and SIGQUIT at
// any moment of a run, a file-size limit, and a break or a stop signal while
// the run waits on a nodelist that is a silent pipe or a FIFO. Whatever stops
// it, the BBS list is left as the run found it, the next run adds what a
// clean run adds, and the run ends with the exit code of its stop.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::RunProgramBinary;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::size_t kRecordSize = 345;
constexpr std::string_view kFooterText = "Press enter to finish view";

// `count` records, each with a fill of its own in the bytes the program does
// not set.
std::string OriginalList(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += ListRecordBytes("Old BBS " + std::to_string(i), "Old Sysop",
                            "49-89-9" + std::to_string(10000 + i), static_cast<unsigned char>(0x40 + i));
  }
  return list;
}

// Net 512 with `systems` systems to add; without its closing ";" when
// `open_ended`, so that a run reading it from a pipe waits for more.
std::string NetNodelist(int systems, bool open_ended = false) {
  std::string text =
      ";A FidoNet Nodelist\nZone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= systems; ++i) {
    const std::string node = std::to_string(i);
    text += "," + node + ",System_" + node + ",Munich,Sysop_" + node + ",49-89-" +
            std::to_string(100000 + i) + ",9600," + (i % 4 == 0 ? "XA" : "CM,XA,V32B") + "\n";
  }
  return open_ended ? Dos(text) : Dos(text + ";\n") + "\x1A";
}

// A run directory whose nodelist is the standard input, or `nodelist_name`
// in the directory when given.
void PrepareRun(const TempDir& dir, const std::string& list, const std::string& nodelist_name = "") {
  WriteFile(dir / "bbslist.bbs", list);
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  WriteFile(dir / "darudazo.cfg",
            Dos("MYNET 512\n" + (nodelist_name.empty() ? "" : "NODELIST " + nodelist_name + "\n")));
}

// The line on the standard error of a run that stops after it found
// `systems` systems to add.
std::string TakenBack(long systems) {
  return "darudazo: bbslist.bbs: the run did not finish, so " +
         (systems == 1 ? std::string("the system it found is not added")
                       : "the " + std::to_string(systems) + " systems it found are not added") +
         ": the list is as it was before the run\n";
}

// The number of systems a take-back line names; 0 without one.
long SystemsTakenBack(const std::string& error_output) {
  static const std::regex kLine(
      "the run did not finish, so the (?:(\\d+) systems it found are|system it found is)");
  std::smatch match;
  if (!std::regex_search(error_output, match, kLine)) {
    return 0;
  }
  return match[1].matched ? std::stol(match[1].str()) : 1;
}

// A display list of a stopped run: what the whole run wrote up to then,
// without the footer.
void ExpectStoppedDisplayList(const std::filesystem::path& file, const std::string& clean) {
  if (!std::filesystem::exists(file)) {
    return;
  }
  SCOPED_TRACE(file.filename().string());
  const std::string list = ReadFile(file);
  EXPECT_TRUE(clean.starts_with(list)) << "the display list holds what a whole run never wrote";
  EXPECT_EQ(list.find(kFooterText), std::string::npos) << "a stopped run wrote the footer";
}

struct SignalCase {
  int signal;
  const char* name;
};

// Each signal at moments drawn from a fixed seed: from the start of the
// process, while it counts the list, and while it appends. The run reads its
// nodelist from a pipe that stays open, so it can only end by the signal.
TEST(StopSignalAtAnyMoment, LeavesWholeRecordsAndEndsWith128PlusTheSignal) {
  const std::string original = OriginalList(20);
  const std::string nodelist_text = NetNodelist(1500, true);
  TempDir clean_dir;
  PrepareRun(clean_dir, original);
  const testing_support::Outcome clean = RunProgramBinary(clean_dir.path(), {}, nodelist_text);
  ASSERT_EQ(clean.exit_code, 0) << clean.console;
  const std::string clean_list = ReadFile(clean_dir / "bbslist.bbs");
  ASSERT_EQ(clean_list.size(), original.size() + 1500 * kRecordSize);

  std::mt19937 random(20260);
  // Up to about the time a whole run of this size takes, in microseconds.
  std::uniform_int_distribution<int> moment(0, 40000);
  int taken_back = 0;
  for (const SignalCase& c :
       {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGHUP, "SIGHUP"}, SignalCase{SIGQUIT, "SIGQUIT"}}) {
    for (int trial = 0; trial < 8; ++trial) {
      const int delay = moment(random);
      SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(delay) + " us");
      TempDir dir;
      PrepareRun(dir, original);
      RunningProgram program{ProgramStart(dir.path())};
      // The pipe holds less than the nodelist: fed alongside, as a
      // nodelist arrives from a slow source.
      std::thread feeder([&program, &nodelist_text] { program.Feed(nodelist_text); });
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      program.Signal(c.signal);
      const std::optional<int> exit_code = program.WaitForExit(10s);
      program.CloseInput();
      feeder.join();
      ASSERT_TRUE(exit_code.has_value()) << "the run did not end on " << c.name;

      EXPECT_EQ(*exit_code, 128 + c.signal) << program.Console();
      const std::string console = program.Console();
      // Once the console shows anything, the program handles the signal
      // itself: one line naming it, one for the systems it takes back, and
      // nothing later on the console.
      const long systems = SystemsTakenBack(program.ErrorOutput());
      if (!console.empty()) {
        EXPECT_EQ(program.ErrorOutput(), "darudazo: stopped by " + std::string(c.name) + "\n" +
                                             (systems > 0 ? TakenBack(systems) : ""));
      }
      taken_back += systems > 0;
      EXPECT_TRUE(clean.console.starts_with(console)) << console;
      EXPECT_EQ(console.find("Finished."), std::string::npos);
      EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original) << "the list is not as the run found it";
      EXPECT_FALSE(std::filesystem::exists(dir / "bbslist.jnl"));
      ExpectStoppedDisplayList(dir / "varn.ans", ReadFile(clean_dir / "varn.ans"));
      ExpectStoppedDisplayList(dir / "varn.asc", ReadFile(clean_dir / "varn.asc"));
      // Run again, the run adds the whole net.
      const testing_support::Outcome again = RunProgramBinary(dir.path(), {}, nodelist_text);
      EXPECT_EQ(again.exit_code, 0) << again.console;
      EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == clean_list)
          << "the next run did not add what a clean run adds";
    }
  }
  std::cout << "[ signals  ] " << taken_back << " of 24 runs stopped after they had found systems\n";
}

// A terminal's colours are set back, also when a signal ends the run.
TEST(StopSignalOnATerminal, ResetsTheColours) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    PrepareRun(dir, OriginalList(1));
    ProgramStart start(dir.path());
    start.console = ProgramStart::Console::kTerminal;
    RunningProgram program(start);
    ASSERT_TRUE(program.WaitForConsole("Adding systems", 10s)) << program.Console();
    program.Signal(signal);
    ASSERT_EQ(program.WaitForExit(1s), std::optional<int>(128 + signal));
    const std::string console = program.Console();
    ASSERT_NE(console.find("\x1b[0m"), std::string::npos) << "the colours were never reset";
    EXPECT_EQ(console.rfind("\x1b["), console.rfind("\x1b[0m")) << "a colour is left set";
  }
}

// Under a file-size limit the append that would cross it fails, the run
// ends with the disk-full error, and what it had appended is taken back.
TEST(FileSizeLimit, EndsWithError101AndTheListAsItWas) {
  const std::string original = OriginalList(10);
  for (std::uint64_t beyond_the_list : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{2 * kRecordSize},
                                        std::uint64_t{2 * kRecordSize + kRecordSize - 1}}) {
    SCOPED_TRACE("limit " + std::to_string(beyond_the_list) + " bytes beyond the list");
    TempDir dir;
    PrepareRun(dir, original, "NODELIST.099");
    WriteFile(dir / "NODELIST.099", NetNodelist(5));
    ProgramStart start(dir.path());
    start.file_size_limit = original.size() + beyond_the_list;
    RunningProgram program(start);
    program.CloseInput();
    ASSERT_EQ(program.WaitForExit(10s), std::optional<int>(101)) << program.Console();
    static const std::regex kReport("\nRuntime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
    EXPECT_TRUE(std::regex_search(program.Console(), kReport)) << program.Console();
    EXPECT_EQ(program.Console().find("Finished."), std::string::npos);
    EXPECT_EQ(program.ErrorOutput(),
              "darudazo: bbslist.bbs: cannot append a record: File too large\n" + TakenBack(5));
    EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original);
    EXPECT_FALSE(std::filesystem::exists(dir / "bbslist.jnl"));
  }
}

// Where a nodelist can keep a run waiting.
enum class Source {
  kSilentPipe,         // the standard input, open and silent
  kFifoWithoutWriter,  // the open waits for a writer
  kSilentFifo,         // a writer that writes nothing
};

struct WaitCase {
  const char* title;
  Source source;
  int signal;
  int exit_code;
  std::string console_end;
  std::string error_output;
};

// A break ends the run within a second however long the nodelist keeps it
// waiting; so does a stop signal.
TEST(StopWhileTheNodelistWaits, EndsTheRunWithinASecond) {
  const std::vector<WaitCase> cases = {
      {"break, silent pipe", Source::kSilentPipe, SIGINT, 255, "\n^C\n", ""},
      {"break, FIFO without writer", Source::kFifoWithoutWriter, SIGINT, 255, "\n^C\n", ""},
      {"break, silent FIFO", Source::kSilentFifo, SIGINT, 255, "\n^C\n", ""},
      {"SIGTERM, silent pipe", Source::kSilentPipe, SIGTERM, 128 + SIGTERM, "\n",
       "darudazo: stopped by SIGTERM\n"},
      {"SIGTERM, FIFO without writer", Source::kFifoWithoutWriter, SIGTERM, 128 + SIGTERM, "\n",
       "darudazo: stopped by SIGTERM\n"},
      {"SIGHUP, silent FIFO", Source::kSilentFifo, SIGHUP, 128 + SIGHUP, "\n",
       "darudazo: stopped by SIGHUP\n"},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    const std::string original = OriginalList(2);
    PrepareRun(dir, original, c.source == Source::kSilentPipe ? "" : "NODES.FIF");
    int writer = -1;
    if (c.source != Source::kSilentPipe) {
      ASSERT_EQ(mkfifo((dir / "NODES.FIF").c_str(), 0644), 0);
      // Opened for reading and writing, the test's end never waits and
      // never reads.
      if (c.source == Source::kSilentFifo) {
        writer = open((dir / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
      }
    }
    RunningProgram program{ProgramStart(dir.path())};
    // The console line before the wait, whole: the nodelist's first
    // opening, or the scan that reads it. A signal that came before its
    // line end would put the "^C" on that line.
    const char* before_wait = c.source == Source::kFifoWithoutWriter ? "trying to access NODES.FIF\n"
                                                                     : "this may take a few seconds\n";
    ASSERT_TRUE(program.WaitForConsole(before_wait, 10s)) << program.Console();
    program.Signal(c.signal);
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> exit_code = program.WaitForExit(1s);
    if (writer >= 0) {
      close(writer);
    }
    ASSERT_TRUE(exit_code.has_value()) << "still waiting a second after the signal";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(*exit_code, c.exit_code);
    EXPECT_TRUE(program.Console().ends_with(c.console_end)) << program.Console();
    EXPECT_EQ(program.ErrorOutput(), c.error_output);
    EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original);
  }
}

// A FIFO that someone feeds is read like a file, from its start to the end
// of the text.
TEST(NodelistFromAFifo, IsReadThroughLikeAFile) {
  const std::string nodelist_text = NetNodelist(6);
  TempDir file_dir;
  PrepareRun(file_dir, OriginalList(2), "NODES.FIF");
  WriteFile(file_dir / "NODES.FIF", nodelist_text);
  const testing_support::Outcome from_file = RunProgramBinary(file_dir.path());
  ASSERT_EQ(from_file.exit_code, 0) << from_file.console;

  TempDir dir;
  PrepareRun(dir, OriginalList(2), "NODES.FIF");
  ASSERT_EQ(mkfifo((dir / "NODES.FIF").c_str(), 0644), 0);
  // The whole nodelist waits in the FIFO before the run opens it; the
  // test's end stays open, so the text ends at its Ctrl-Z.
  const int writer = open((dir / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, nodelist_text.data(), nodelist_text.size()),
            static_cast<ssize_t>(nodelist_text.size()));
  RunningProgram program{ProgramStart(dir.path())};
  program.CloseInput();
  const std::optional<int> exit_code = program.WaitForExit(10s);
  close(writer);
  ASSERT_EQ(exit_code, std::optional<int>(0)) << program.Console();
  EXPECT_EQ(program.Console(), from_file.console);
  EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == ReadFile(file_dir / "bbslist.bbs"));
  EXPECT_EQ(ReadFile(dir / "varn.asc"), ReadFile(file_dir / "varn.asc"));
}

// A nodelist that comes through a FIFO may be written a line at a time by
// a program that waits for the run's answer: each node is taken as it
// arrives, never held back until the rest of the net's section is there.
TEST(NodelistFromAFifo, EachNodeIsTakenAsItArrives) {
  TempDir dir;
  PrepareRun(dir, OriginalList(2), "NODES.FIF");
  ASSERT_EQ(mkfifo((dir / "NODES.FIF").c_str(), 0644), 0);
  const int writer = open((dir / "NODES.FIF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string start =
      NetNodelist(0, true) + Dos("Hub,100,Hub_Of_512,Munich,Hub_Sysop,49-89-100,9600,CM\n");
  ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  RunningProgram program{ProgramStart(dir.path())};
  program.CloseInput();
  // The hub's line, with the section's end not yet written.
  EXPECT_TRUE(program.WaitForConsole("Administrative node (Hub), skipping", 10s)) << program.Console();
  const std::string end = Dos(",1,System_1,Munich,Sysop_1,49-89-100001,9600,CM\n;\n") + "\x1A";
  ASSERT_EQ(write(writer, end.data(), end.size()), static_cast<ssize_t>(end.size()));
  const std::optional<int> exit_code = program.WaitForExit(10s);
  close(writer);
  ASSERT_EQ(exit_code, std::optional<int>(0)) << program.Console();
  EXPECT_NE(program.Console().find("3 different systems listed now."), std::string::npos)
      << program.Console();
}

// A stop signal during a long run of appends, which writes no console line
// until its end, stops it after the record being written instead of at the
// end of the run, and what it appended is taken back.
TEST(StopSignalDuringAppends, StopsBeforeTheNextRecord) {
  const std::string original = OriginalList(3);
  // Enough systems that the appends take a good part of a second.
  constexpr int kSystems = 300000;
  TempDir dir;
  PrepareRun(dir, original, "NODELIST.099");
  WriteFile(dir / "NODELIST.099", NetNodelist(kSystems));
  RunningProgram program{ProgramStart(dir.path())};
  program.CloseInput();
  // The signal as soon as the first record is there.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::error_code error;
  while (std::filesystem::file_size(dir / "bbslist.bbs", error) <= original.size() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200us);
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(128 + SIGTERM));
  const long systems = SystemsTakenBack(program.ErrorOutput());
  EXPECT_EQ(program.ErrorOutput(), "darudazo: stopped by SIGTERM\n" + TakenBack(systems));
  EXPECT_EQ(program.Console().find("different systems listed now"), std::string::npos);
  EXPECT_GT(systems, 0);
  EXPECT_LT(systems, kSystems) << "the run went on to its end";
  EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original);
}

}  // namespace
