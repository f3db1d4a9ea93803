// Runs side by side on one data directory, as cron and a sysop's manual run
// meet: each run must find the list as the runs before it left it, so that
// the list ends with its old records and every new one exactly once, and
// every file of the tree is what the same runs one after the other would
// have left. The order in which the runs got the list shows in their count
// lines; the same runs are then replayed in that order on a fresh copy.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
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
// Every run works in a directory of its own under the tree and finds the
// shared data directory and nodelists beside it.
const testing_support::Variables kSharedData = {{"VARN", "..\\DATA"}};
const std::string kListPath = "DATA/bbslist.bbs";

// The node lines of one net: `systems` systems with phone numbers of their
// own, every third of them without CM (so the display lists leave it out),
// and a hub that is skipped.
std::string NetSection(int net, int systems) {
  const std::string n = std::to_string(net);
  std::string text =
      "Host," + n + ",Net_" + n + ",Town_" + n + ",Host_Sysop," + "49-" + n + "-1000,9600,CM\n";
  for (int i = 1; i <= systems; ++i) {
    const std::string node = std::to_string(i);
    if (i == 2) {
      text += "Hub,900,Hub_" + n + ",Town,Hub_Sysop,49-" + n + "-9000,9600,CM\n";
    }
    text += "," + node + ",System_" + node + "_of_" + n + ",Town_" + n + ",Sysop_" + node + ",49-" + n + "-" +
            std::to_string(20000 + i) + ",9600," + (i % 3 == 0 ? "XA" : "CM,XA,V32B") + "\n";
  }
  return text + ";\n";
}

// A nodelist with a section for each of `nets`.
std::string Nodelist(const std::vector<int>& nets, int systems_per_net) {
  std::string text = ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n";
  text += "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n";
  for (int net : nets) {
    text += NetSection(net, systems_per_net);
  }
  return Dos(text) + "\x1A";
}

std::string Configuration(int net) {
  return Dos("MYNET " + std::to_string(net) + "\nNODELIST NODELIST.099\nNODEPATH ..\\NODES\\\nLISTNONCM\n");
}

std::string OriginalList() {
  return ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
         ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22) +
         ListRecordBytes("Castle Gate", "Carl Stein", "49-89-900003", 0x33);
}

// One run: its directory under the tree, its net, and what it reads from
// its standard input (its nodelist, when it has no NODELIST line).
struct RunPlan {
  std::string directory;
  int net = 0;
};

// The files of the tree, relative path -> bytes.
using Files = std::map<std::string, std::string>;

Files StartingTree(const std::vector<RunPlan>& runs, const std::vector<int>& nets, int systems_per_net,
                   bool with_list) {
  Files files;
  files["DATA/config.bbs"] = BbsConfigBytes(1);
  if (with_list) {
    files[kListPath] = OriginalList();
  }
  files["NODES/NODELIST.099"] = Nodelist(nets, systems_per_net);
  for (const RunPlan& plan : runs) {
    files[plan.directory + "/darudazo.cfg"] = Configuration(plan.net);
  }
  return files;
}

void Write(const std::filesystem::path& root, const Files& files) {
  for (const auto& [path, bytes] : files) {
    WriteFile(root / path, bytes);
  }
}

Files Snapshot(const std::filesystem::path& root) {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(root).string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// What a run showed, for the comparison with its replay.
struct Ended {
  std::size_t plan = 0;  // index into the plans
  int exit_code = -1;
  std::string console;
  std::string error_output;
};

// The number of records a run found in the list.
long CountFound(const std::string& console) {
  static const std::regex kCount("(?:^|\n)([0-9]+) different systems already listed in ");
  std::smatch match;
  if (std::regex_search(console, match, kCount)) {
    return std::stol(match[1]);
  }
  return 0;
}

// The console without the two lines of the run that created the list.
// Which of several runs that all find no list creates it, and which of them
// then gets the list first, is up to the host; everything else is not.
std::string WithoutCreationLines(const std::string& console) {
  std::string kept;
  for (const std::string& line : testing_support::SplitLines(console)) {
    if (line.starts_with("BBSLIST.BBS not available in directory, ") || line == "Creating new BBSLIST.BBS") {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

// Starts the runs together, each after a seeded random delay of up to
// `stagger`, waits for all of them, and checks the tree against the same
// runs one after the other.
void RunSideBySideAndCompare(const std::vector<RunPlan>& plans, const Files& start, std::uint32_t seed,
                             std::chrono::microseconds stagger) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  TempDir tree;
  Write(tree.path(), start);
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, stagger.count());

  std::vector<std::unique_ptr<RunningProgram>> programs;
  for (const RunPlan& plan : plans) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ProgramStart how(tree / plan.directory);
    how.variables = kSharedData;
    programs.push_back(std::make_unique<RunningProgram>(how));
    programs.back()->CloseInput();
  }
  std::vector<Ended> ended;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::optional<int> exit_code = programs[i]->WaitForExit(60s);
    ASSERT_TRUE(exit_code.has_value()) << "run " << i << " did not end";
    ended.push_back({i, *exit_code, programs[i]->Console(), programs[i]->ErrorOutput()});
  }

  // The order in which the runs had the list: the more records a run found,
  // the later it came. Runs that found as many added nothing between them.
  std::stable_sort(ended.begin(), ended.end(), [](const Ended& a, const Ended& b) {
    return CountFound(a.console) < CountFound(b.console);
  });
  TempDir replay;
  Write(replay.path(), start);
  int creations = 0;
  for (const Ended& ended_run : ended) {
    SCOPED_TRACE("run " + std::to_string(ended_run.plan) + " in " + plans[ended_run.plan].directory);
    testing_support::Outcome alone = RunProgramBinary(replay / plans[ended_run.plan].directory, kSharedData);
    EXPECT_EQ(ended_run.exit_code, 0) << ended_run.console << ended_run.error_output;
    EXPECT_EQ(ended_run.exit_code, alone.exit_code);
    EXPECT_EQ(WithoutCreationLines(ended_run.console), WithoutCreationLines(alone.console));
    EXPECT_TRUE(ended_run.console.ends_with("\nFinished.\n")) << ended_run.console;
    if (ended_run.console.find("Creating new BBSLIST.BBS") != std::string::npos) {
      ++creations;
    }
    // The only line a run may add on its standard error is that it waited,
    // and for which process when the host can tell.
    static const std::regex kWaited(
        "darudazo: waiting for another run( \\(process [0-9]+\\))? to finish with "
        "\\.\\./DATA/bbslist\\.bbs\n");
    EXPECT_TRUE(ended_run.error_output.empty() || std::regex_match(ended_run.error_output, kWaited))
        << ended_run.error_output;
  }
  EXPECT_EQ(creations, start.count(kListPath) ? 0 : 1) << "the list was created more than once, or never";

  const Files side_by_side = Snapshot(tree.path());
  const Files one_after_another = Snapshot(replay.path());
  const std::string list = side_by_side.count(kListPath) ? side_by_side.at(kListPath) : "";
  EXPECT_EQ(list.size() % kRecordSize, 0u) << "a record stands in the list in part";
  EXPECT_TRUE(list.starts_with(start.count(kListPath) ? start.at(kListPath) : ""))
      << "the records from before the runs were changed";
  for (const auto& [path, bytes] : one_after_another) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(side_by_side.count(path)) << "missing after the runs side by side";
    // Compared as truth values: the bytes of whole lists make unreadable reports.
    EXPECT_TRUE(side_by_side.at(path) == bytes)
        << "differs from the runs one after the other (" << side_by_side.at(path).size() << " bytes, not "
        << bytes.size() << ")";
  }
  EXPECT_EQ(side_by_side.size(), one_after_another.size())
      << "files that the runs one after the other do not make";
}

TEST(RunsSideBySide, DifferentNetsEachAddTheirSystemsOnce) {
  const std::vector<int> nets = {511, 512, 513, 514, 515, 516};
  std::vector<RunPlan> plans;
  for (int net : nets) {
    plans.push_back({"net" + std::to_string(net), net});
  }
  const Files start = StartingTree(plans, nets, 60, true);
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    RunSideBySideAndCompare(plans, start, seed, 2000us);
  }
}

// The same configuration from one directory, as a cron job and a manual run
// started a few milliseconds apart: the first adds the net, the others find
// its first system listed, and the display lists are those of the last run.
TEST(RunsSideBySide, SameNetStartedMillisecondsApartAddsItOnce) {
  const std::vector<RunPlan> plans = {{"node", 512}, {"node", 512}, {"node", 512}};
  const Files start = StartingTree(plans, {511, 512, 513}, 60, true);
  for (std::uint32_t seed : {11u, 12u, 13u, 14u}) {
    RunSideBySideAndCompare(plans, start, seed, 6000us);
  }
}

TEST(RunsSideBySide, MissingListIsCreatedByOneRunOnly) {
  const std::vector<int> nets = {511, 512, 513, 514};
  std::vector<RunPlan> plans;
  for (int net : nets) {
    plans.push_back({"net" + std::to_string(net), net});
  }
  const Files start = StartingTree(plans, nets, 20, false);
  for (std::uint32_t seed : {21u, 22u, 23u, 24u}) {
    RunSideBySideAndCompare(plans, start, seed, 500us);
  }
}

// A run that finds the list taken waits for it, says so once, and counts the
// list afresh once it has it. The first run here reads its nodelist from its
// standard input, so it holds the list for as long as the test likes.
class ListHeldByAnotherRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(tree_.path(), {{"DATA/config.bbs", BbsConfigBytes(1)},
                         {kListPath, OriginalList()},
                         {"NODES/NODELIST.099", Nodelist({511, 513}, 10)},
                         {"first/darudazo.cfg", Dos("MYNET 512\n")},
                         {"second/darudazo.cfg", Configuration(513)}});
    ProgramStart first(tree_ / "first");
    first.variables = kSharedData;
    first_ = std::make_unique<RunningProgram>(first);
    // Half its net: it adds those systems and then waits for the rest.
    first_->Feed(FirstInput().substr(0, FirstInput().find(",3,System_3")));
    // The list is locked before it is counted, so once the count line shows,
    // the first run holds it; without the rest of its input it goes on
    // holding it.
    ASSERT_TRUE(first_->WaitForConsole("different systems already listed", 10s)) << first_->Console();
    // Nodes 1 and 2 stand in that half, with the hub between them: once
    // the hub's line shows, the first run is in its scan, and waits there
    // for the rest.
    ASSERT_TRUE(first_->WaitForConsole("Administrative node (Hub), skipping", 10s)) << first_->Console();

    ProgramStart second(tree_ / "second");
    second.variables = kSharedData;
    second_ = std::make_unique<RunningProgram>(second);
    second_->CloseInput();
    ASSERT_TRUE(second_->WaitForErrorOutput("\n", 10s)) << second_->Console();
  }

  // The rest of the first run's input, and its end.
  void FinishFirst() {
    const std::string input = FirstInput();
    first_->Feed(input.substr(input.find(",3,System_3")));
    first_->CloseInput();
  }

  static std::string FirstInput() { return Nodelist({512}, 5); }

  // The line of a run that waits for the first run, which holds the lock:
  // the host names it by its process id.
  std::string WaitingLine() const {
    return "darudazo: waiting for another run (process " + std::to_string(first_->pid()) +
           ") to finish with ../DATA/bbslist.bbs\n";
  }

  void TearDown() override {
    first_.reset();
    second_.reset();
  }

  TempDir tree_;
  std::unique_ptr<RunningProgram> first_;
  std::unique_ptr<RunningProgram> second_;
};

TEST_F(ListHeldByAnotherRun, SecondRunWaitsThenCountsTheListAfresh) {
  EXPECT_EQ(second_->ErrorOutput(), WaitingLine());
  EXPECT_EQ(second_->Console().find("systems"), std::string::npos)
      << "the second run counted the list while the first held it:\n"
      << second_->Console();

  FinishFirst();
  ASSERT_EQ(first_->WaitForExit(10s), std::optional<int>(0)) << first_->Console();
  ASSERT_EQ(second_->WaitForExit(10s), std::optional<int>(0)) << second_->Console();
  // 3 records before, 5 added by the first run (the one without CM too;
  // the hub is skipped).
  EXPECT_NE(first_->Console().find("\n3 different systems already listed in ..\\DATA\\bbslist.bbs.\n"),
            std::string::npos)
      << first_->Console();
  const long found_by_second = CountFound(second_->Console());
  EXPECT_EQ(found_by_second, 3 + 5) << second_->Console();
  EXPECT_EQ(second_->ErrorOutput(), WaitingLine());

  // The same two runs one after the other leave the same files.
  TempDir replay;
  Write(replay.path(), {{"DATA/config.bbs", BbsConfigBytes(1)},
                        {kListPath, OriginalList()},
                        {"NODES/NODELIST.099", Nodelist({511, 513}, 10)},
                        {"first/darudazo.cfg", Dos("MYNET 512\n")},
                        {"second/darudazo.cfg", Configuration(513)}});
  testing_support::Outcome first = RunProgramBinary(replay / "first", kSharedData, FirstInput());
  testing_support::Outcome second = RunProgramBinary(replay / "second", kSharedData);
  EXPECT_EQ(first_->Console(), first.console);
  EXPECT_EQ(second_->Console(), second.console);
  EXPECT_TRUE(Snapshot(tree_.path()) == Snapshot(replay.path()))
      << "the files differ from the runs one after the other";
}

// The wait ends on a break or a stop signal, as any other wait does, and
// the run that waited leaves the list as the other run has it.
TEST_F(ListHeldByAnotherRun, WaitEndsOnABreakOrAStopSignal) {
  const std::string list_while_held = ReadFile(tree_ / kListPath);
  second_->Signal(SIGTERM);
  const std::optional<int> exit_code = second_->WaitForExit(1s);
  ASSERT_TRUE(exit_code.has_value()) << "the wait did not end within a second";
  EXPECT_EQ(*exit_code, 128 + SIGTERM);
  EXPECT_EQ(second_->ErrorOutput(), WaitingLine() + "darudazo: stopped by SIGTERM\n");
  EXPECT_EQ(second_->Console().find("systems"), std::string::npos) << second_->Console();

  // A break, for a third run that waits behind the first.
  ProgramStart third_start(tree_ / "second");
  third_start.variables = kSharedData;
  RunningProgram third(third_start);
  third.CloseInput();
  ASSERT_TRUE(third.WaitForErrorOutput("waiting", 10s)) << third.Console();
  third.Signal(SIGINT);
  ASSERT_EQ(third.WaitForExit(1s), std::optional<int>(255))
      << "the wait did not end within a second on a break";
  EXPECT_TRUE(third.Console().ends_with("\n^C\n")) << third.Console();
  EXPECT_EQ(third.ErrorOutput(), WaitingLine() + "darudazo: stopped by a break (SIGINT, Ctrl-C)\n");

  EXPECT_TRUE(ReadFile(tree_ / kListPath) == list_while_held);
  EXPECT_FALSE(std::filesystem::exists(tree_ / "second/varn.ans")) << "a run that never had the list went on";
  FinishFirst();
  ASSERT_EQ(first_->WaitForExit(10s), std::optional<int>(0)) << first_->Console();
  EXPECT_EQ(ReadFile(tree_ / kListPath).size(), OriginalList().size() + 5 * kRecordSize);
}

}  // namespace
