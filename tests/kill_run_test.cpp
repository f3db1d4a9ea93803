// The built program killed with SIGKILL at seeded moments of its run, then
// run again: a kill cannot be caught, and the next run must still end with
// the list that one clean run leaves, whatever the kill cut short. Right
// after the kill each display list is last week's or this week's, whole.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kRecordSize = 345;
constexpr int kSystems = 400;

void PrepareBoard(const std::filesystem::path& dir, bool whole_net) {
  std::string list;
  for (int i = 0; i < 20; ++i) {
    list += ListRecordBytes("Old BBS " + std::to_string(i), "Old Sysop", "49-30-" + std::to_string(5000 + i),
                            static_cast<unsigned char>(i));
  }
  WriteFile(dir / "DATA/bbslist.bbs", list);
  WriteFile(dir / "DATA/config.bbs", BbsConfigBytes());
  WriteFile(dir / "varn.ans", "last week's ANSI list");
  WriteFile(dir / "varn.asc", "last week's ASCII list");
  std::string nodelist_text =
      "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= kSystems; ++i) {
    const std::string n = std::to_string(i);
    nodelist_text += "," + n + ",System_" + n + ",Munich,Sysop_" + n + ",49-89-" +
                     std::to_string(100000 + i) + ",9600,CM,XA\n";
    if (i % 50 == 0) {
      nodelist_text +=
          "Hub," + std::to_string(1000 + i) + ",Hub_" + n + ",Munich,Hub_Sysop,49-89-7" + n + ",9600,CM\n";
    }
  }
  WriteFile(dir / "NODELIST.099", Dos(nodelist_text + ";\n") + "\x1A");
  WriteFile(dir / "darudazo.cfg",
            Dos(std::string("NODELIST NODELIST.099\nMYNET 512\n") + (whole_net ? "WHOLENET\n" : "")));
}

class KilledRun : public testing::TestWithParam<bool> {};

TEST_P(KilledRun, TheNextRunEndsWithTheListOfOneCleanRun) {
  const bool whole_net = GetParam();
  const Variables varn = {{"VARN", "DATA"}};
  TempDir clean_dir;
  PrepareBoard(clean_dir.path(), whole_net);
  const auto started = std::chrono::steady_clock::now();
  const Outcome clean = RunProgramBinary(clean_dir.path(), varn);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(clean.exit_code, 0) << clean.console;
  const std::string clean_list = ReadFile(clean_dir / "DATA/bbslist.bbs");
  ASSERT_EQ(clean_list.size(), (20 + kSystems) * kRecordSize);
  const std::string clean_ansi = ReadFile(clean_dir / "varn.ans");
  const std::string clean_ascii = ReadFile(clean_dir / "varn.asc");

  // Moments from the start of the process to a little past the end of a
  // whole run, so that every part of a run is hit now and then.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took * 1.3);
  std::mt19937 random(whole_net ? 4242 : 2424);
  std::uniform_int_distribution<long> moment(0, span.count());
  int killed_while_appending = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const long delay = moment(random);
    SCOPED_TRACE("SIGKILL after " + std::to_string(delay) + " us");
    TempDir dir;
    PrepareBoard(dir.path(), whole_net);
    ProgramStart start(dir.path());
    start.variables = varn;
    {
      RunningProgram program(start);
      program.CloseInput();
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      program.Signal(SIGKILL);
      ASSERT_TRUE(program.WaitForExit(10s).has_value());
    }
    const std::size_t left = ReadFile(dir / "DATA/bbslist.bbs").size();
    if (left > 20 * kRecordSize && left < clean_list.size()) {
      ++killed_while_appending;
    }
    for (const auto& [name, whole] :
         {std::pair{"varn.ans", clean_ansi}, std::pair{"varn.asc", clean_ascii}}) {
      const std::string display_text = ReadFile(dir / name);
      EXPECT_TRUE(display_text == whole || display_text.starts_with("last week's"))
          << name << " is neither week's";
    }

    const Outcome next = RunProgramBinary(dir.path(), varn);
    EXPECT_EQ(next.exit_code, 0) << next.console << next.error_output;
    EXPECT_TRUE(ReadFile(dir / "DATA/bbslist.bbs") == clean_list) << "the list differs from one clean run's";
    EXPECT_FALSE(std::filesystem::exists(dir / "DATA/bbslist.jnl"));
  }
  std::cout << "[ killed   ] " << (whole_net ? "whole net" : "classic scan") << ": 120 kills, "
            << killed_while_appending << " while records were appended\n";
  EXPECT_GT(killed_while_appending, 0) << "no kill came while records were appended";
}

INSTANTIATE_TEST_SUITE_P(ScanModes, KilledRun, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "WholeNet" : "ClassicScan");
});

}  // namespace
}  // namespace testing_support
