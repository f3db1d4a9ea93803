// The built program with its console on a pipe that nobody reads: once the
// pipe is full the run's console write waits, holding the BBS list's lock.
// A stop signal or a break must still end the run within a second, with the
// exit code of that stop and the list as the run found it.

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

// Net 512: three systems to add, then held nodes enough to fill any pipe
// with their console lines ("Hold node found, skipping").
std::string NoisyNodelist() {
  std::string text =
      ";A FidoNet Nodelist\nZone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= 3; ++i) {
    text += "," + std::to_string(i) + ",System_" + std::to_string(i) + ",Munich,Sysop,49-89-" +
            std::to_string(100000 + i) + ",9600,CM\n";
  }
  for (int i = 4; i < 4000; ++i) {
    text += "Hold," + std::to_string(i) + ",Held_" + std::to_string(i) + ",Munich,Sysop,49-89-" +
            std::to_string(100000 + i) + ",9600,CM\n";
  }
  return Dos(text + ";\n") + "\x1A";
}

void PrepareBoard(const TempDir& dir, const std::string& list) {
  WriteFile(dir / "bbslist.bbs", list);
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\n"));
  WriteFile(dir / "NODELIST.099", NoisyNodelist());
}

struct StopCase {
  int signal;
  int exit_code;
  std::string error_output;
};

TEST(BlockedConsole, AStopSignalOrABreakEndsTheRunWithinASecond) {
  const std::string original = ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11);
  TempDir clean_dir;
  PrepareBoard(clean_dir, original);
  const testing_support::Outcome clean = RunProgramBinary(clean_dir.path());
  ASSERT_EQ(clean.exit_code, 0) << clean.console;
  const std::string clean_list = ReadFile(clean_dir / "bbslist.bbs");
  ASSERT_EQ(clean_list.size(), original.size() + 3 * kRecordSize);

  // The three systems before the held nodes were appended before the
  // console filled, and are taken back.
  const std::string taken_back =
      "darudazo: bbslist.bbs: the run did not finish, so the 3 systems it found are not added: the list is "
      "as "
      "it was before the run\n";
  const std::vector<StopCase> cases = {
      {SIGTERM, 128 + SIGTERM, "darudazo: stopped by SIGTERM\n" + taken_back},
      {SIGHUP, 128 + SIGHUP, "darudazo: stopped by SIGHUP\n" + taken_back},
      {SIGQUIT, 128 + SIGQUIT, "darudazo: stopped by SIGQUIT\n" + taken_back},
      // The "^C" of a break is shown if the pipe has room left for it, else
      // given up.
      {SIGINT, 255, taken_back},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    PrepareBoard(dir, original);
    ProgramStart start(dir.path());
    start.console = ProgramStart::Console::kUnreadPipe;
    RunningProgram program(start);
    program.CloseInput();
    ASSERT_TRUE(program.WaitForConsoleToBlock(10s)) << "the console never filled: " << program.ErrorOutput();
    program.Signal(c.signal);
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> exit_code = program.WaitForExit(1s);
    ASSERT_TRUE(exit_code.has_value()) << "still waiting a second after the signal";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(*exit_code, c.exit_code);
    EXPECT_EQ(program.ErrorOutput(), c.error_output);
    std::string console = program.Console();
    if (c.signal == SIGINT && console.ends_with("\n^C\n")) {
      console.resize(console.size() - 3);
    }
    EXPECT_TRUE(clean.console.starts_with(console)) << console;
    EXPECT_EQ(console.find("Finished."), std::string::npos);
    EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original);
    EXPECT_FALSE(std::filesystem::exists(dir / "bbslist.jnl"));
  }
}

}  // namespace
