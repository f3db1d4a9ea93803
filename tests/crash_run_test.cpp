// Power loss at every file operation of a run on a disk in memory: for each
// crash point, the disk as it may come back (see crash_run.h), and on each
// such disk a second run. What the list holds after the second run, and what
// the display lists hold right after the crash, is sorted into outcomes.

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_run.h"
#include "program_test_support.h"

namespace {

using testing_support::BbsConfigBytes;
using testing_support::BoardDisk;
using testing_support::BoardFiles;
using testing_support::CrashImagesOf;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::RunOnDisk;

constexpr std::size_t kRecordSize = 345;

// A board whose net adds five systems, with last week's display lists.
struct Board {
  std::string name;
  BoardFiles files;
  testing_support::Variables variables = {{"VARN", "DATA"}};
  std::string list_path = "DATA\\bbslist.bbs";
  std::vector<std::string> display_paths = {"DATA\\varn.ans", "DATA\\varn.asc"};
  int systems = 5;  // that a clean run adds
};

Board NetOfFive(bool whole_net) {
  const std::string nodelist_text =
      Dos(";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
          "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
          "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
          ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
          ",6,Beta_Base,Munich,Bea_Doe,49-89-123457,9600,CM\n"
          "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
          ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,2400,XA\n"
          ",8,Gamma_Gate,Freising,Gus_Doe,49-8161-1234,9600,CM\n"
          ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,XX,HST,V42B\n"
          ";\n") +
      "\x1A";
  Board board;
  board.name = whole_net ? "whole net" : "classic scan";
  board.files = {
      {"darudazo.cfg", Dos(std::string("NODELIST NODELIST.099\nNODEPATH NODES\nMYNET 512\nMYZIP 49-89-\n"
                                       "ANSIPATH DATA\\varn.ans\nASCIIPATH DATA\\varn.asc\n") +
                           (whole_net ? "WHOLENET\n" : ""))},
      {"DATA\\bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
                                ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22)},
      {"DATA\\config.bbs", BbsConfigBytes(2)},
      {"DATA\\varn.ans", "\x1b[0mlast week's ANSI list\r\n"},
      {"DATA\\varn.asc", "last week's ASCII list\r\n"},
      {"NODES\\NODELIST.099", nodelist_text},
  };
  return board;
}

// A board without a list yet: the run creates it, in the current
// directory, and the display lists go there too; with a net of twelve.
Board NewListOfTwelve() {
  std::string nodelist_text =
      ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    nodelist_text += "," + n + ",Board_" + n + ",Munich,Sysop_" + n + ",49-89-55" + n + ",9600,CM,XA\n";
    if (i == 6) {
      nodelist_text += ";S A comment in the net\n";
    }
  }
  Board board;
  board.name = "new list";
  board.variables = {};
  board.list_path = "bbslist.bbs";
  board.display_paths = {"varn.ans", "varn.asc"};
  board.systems = 12;
  board.files = {
      {"darudazo.cfg", Dos("NODELIST NODELIST.099\nMYNET 512\n")},
      {"config.bbs", BbsConfigBytes(1)},
      {"varn.ans", "last week's ANSI list"},
      {"varn.asc", "last week's ASCII list"},
      {"NODELIST.099", Dos(nodelist_text + ";\n") + "\x1A"},
  };
  return board;
}

// The number of records the run found in the list when it counted it.
std::optional<long> CountedAtStart(const std::string& console) {
  if (console.find("\nNo systems are listed in BBSLIST.BBS\n") != std::string::npos) {
    return 0;
  }
  const std::size_t at = console.find(" different systems already listed in ");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t start = console.rfind('\n', at) + 1;
  return std::stol(console.substr(start, at - start));
}

// What the list holds after the second run.
enum class ListAfter {
  kClean,          // what one clean run leaves
  kCutRecord,      // a record in part at its end
  kDamagedRecord,  // a whole record that no run wrote: zeros, wholly or in part
  kIncomplete,     // whole records of the runs only, but not all of them, or twice
};

// What a display list holds right after the crash.
enum class DisplayAfter {
  kLastWeeks,
  kThisWeeks,
  kOther,  // empty, cut, zeros
};

const char* Name(ListAfter outcome) {
  switch (outcome) {
    case ListAfter::kClean:
      return "as a clean run leaves it";
    case ListAfter::kCutRecord:
      return "a cut record";
    case ListAfter::kDamagedRecord:
      return "a zero or damaged record";
    case ListAfter::kIncomplete:
      return "systems missing or twice";
  }
  return "?";
}

const char* Name(DisplayAfter outcome) {
  switch (outcome) {
    case DisplayAfter::kLastWeeks:
      return "last week's";
    case DisplayAfter::kThisWeeks:
      return "this week's";
    case DisplayAfter::kOther:
      return "neither last week's nor this week's";
  }
  return "?";
}

ListAfter Classify(const std::string& list, const std::string& clean) {
  if (list == clean) {
    return ListAfter::kClean;
  }
  if (list.size() % kRecordSize != 0) {
    return ListAfter::kCutRecord;
  }
  std::set<std::string> written;  // every record either run may have written
  for (std::size_t at = 0; at < clean.size(); at += kRecordSize) {
    written.insert(clean.substr(at, kRecordSize));
  }
  for (std::size_t at = 0; at < list.size(); at += kRecordSize) {
    if (written.count(list.substr(at, kRecordSize)) == 0) {
      return ListAfter::kDamagedRecord;
    }
  }
  return ListAfter::kIncomplete;
}

// The outcomes of every crash point and image, each with the first place it
// was seen.
struct CrashSweep {
  std::size_t crash_points = 0;
  std::size_t images = 0;
  std::map<ListAfter, std::size_t> lists;
  std::map<DisplayAfter, std::size_t> displays;
  std::map<ListAfter, std::string> first_list;
  std::map<DisplayAfter, std::string> first_display;

  bool Saw(ListAfter outcome) const { return lists.count(outcome) != 0; }
  bool Saw(DisplayAfter outcome) const { return displays.count(outcome) != 0; }
  std::string Report() const {
    std::string report =
        std::to_string(crash_points) + " crash points, " + std::to_string(images) + " images\n";
    for (const auto& [outcome, count] : lists) {
      report += std::string("  list after the next run: ") + Name(outcome) + ": " + std::to_string(count) +
                " (first: " + first_list.at(outcome) + ")\n";
    }
    for (const auto& [outcome, count] : displays) {
      report += std::string("  display list after the crash: ") + Name(outcome) + ": " +
                std::to_string(count) + " (first: " + first_display.at(outcome) + ")\n";
    }
    return report;
  }
};

// A crash at every file operation of a run of the board, from the first to
// one past the last, each image of it, and a second run on each.
CrashSweep SweepCrashes(const Board& board) {
  platform::MemoryDisk clean_disk = BoardDisk(board.files);
  const testing_support::DiskRun clean =
      RunOnDisk(clean_disk, testing_support::kSomeWednesday, board.variables);
  EXPECT_EQ(clean.exit_code, 0) << clean.console;
  const std::string before = board.files.count(board.list_path) ? board.files.at(board.list_path) : "";
  const std::string clean_list = clean_disk.Content(board.list_path);
  EXPECT_EQ(clean_list.size(), before.size() + static_cast<std::size_t>(board.systems) * kRecordSize);
  const long records_before = static_cast<long>(before.size() / kRecordSize);

  CrashSweep sweep;
  for (std::uint64_t crash_at = 1; crash_at <= clean.operations + 1; ++crash_at) {
    platform::MemoryDisk disk = BoardDisk(board.files);
    const testing_support::DiskRun crashed =
        RunOnDisk(disk, testing_support::kSomeWednesday, board.variables, crash_at);
    EXPECT_EQ(crashed.crashed, crash_at <= clean.operations);
    ++sweep.crash_points;
    for (const testing_support::CrashImage& crash : CrashImagesOf(disk, crash_at)) {
      const std::string where = "crash at operation " + std::to_string(crash_at) + ", " + crash.name;
      platform::MemoryDisk image = disk.Crash(crash.plan);
      ++sweep.images;
      for (const std::string& path : board.display_paths) {
        const std::string display_text = image.Content(path);
        const DisplayAfter outcome = display_text == board.files.at(path)       ? DisplayAfter::kLastWeeks
                                     : display_text == clean_disk.Content(path) ? DisplayAfter::kThisWeeks
                                                                                : DisplayAfter::kOther;
        ++sweep.displays[outcome];
        sweep.first_display.emplace(outcome, where + ", " + path);
      }
      const testing_support::DiskRun next =
          RunOnDisk(image, testing_support::kSomeWednesday, board.variables);
      // The next run finds the list as it was before the dead run, or as a
      // run that finished left it: never in between.
      const std::optional<long> counted = CountedAtStart(next.console);
      EXPECT_TRUE(counted == records_before || counted == records_before + board.systems)
          << where << ": the next run counted " << counted.value_or(-1) << "\n"
          << next.console;
      const ListAfter outcome = Classify(image.Content(board.list_path), clean_list);
      ++sweep.lists[outcome];
      sweep.first_list.emplace(outcome, where);
    }
  }
  return sweep;
}

class CrashAtEveryOperation : public testing::TestWithParam<int> {};

// Whatever the crash point and whatever of the unsynced writes the disk
// kept, the next run takes back what a run that did not finish appended
// and ends with the list of one clean run; each display list after the
// crash is last week's or this week's, whole.
TEST_P(CrashAtEveryOperation, NextRunFindsTheListWholeAndTheDisplayListsOfOneWeek) {
  const Board board = GetParam() == 2 ? NewListOfTwelve() : NetOfFive(GetParam() == 1);
  const CrashSweep sweep = SweepCrashes(board);
  std::cout << "[ crash    ] " << board.name << ": " << sweep.Report();
  EXPECT_EQ(sweep.lists.size(), 1u) << sweep.Report();
  EXPECT_TRUE(sweep.Saw(ListAfter::kClean)) << sweep.Report();
  EXPECT_FALSE(sweep.Saw(DisplayAfter::kOther)) << sweep.Report();
}

// A sync of the list that fails, and loses what it was to put on the disk,
// ends the run with its error and leaves the journal: whatever a power loss
// then keeps, the next run ends with the list of one clean run.
TEST_P(CrashAtEveryOperation, AFailedSyncOfTheListIsTakenBackByTheNextRun) {
  const Board board = GetParam() == 2 ? NewListOfTwelve() : NetOfFive(GetParam() == 1);
  platform::MemoryDisk clean_disk = BoardDisk(board.files);
  ASSERT_EQ(RunOnDisk(clean_disk, testing_support::kSomeWednesday, board.variables).exit_code, 0);
  const std::string clean_list = clean_disk.Content(board.list_path);

  platform::MemoryDisk disk = BoardDisk(board.files);
  disk.FailSyncsOf(board.list_path);
  const testing_support::DiskRun failed = RunOnDisk(disk, testing_support::kSomeWednesday, board.variables);
  EXPECT_EQ(failed.exit_code, 101) << failed.console;
  const auto before = board.files.find(board.list_path);
  EXPECT_TRUE(disk.Content(board.list_path) == (before == board.files.end() ? "" : before->second))
      << "the run's records are still in the list";
  std::size_t images = 0;
  for (const testing_support::CrashImage& crash : CrashImagesOf(disk, 7)) {
    SCOPED_TRACE(crash.name);
    platform::MemoryDisk image = disk.Crash(crash.plan);
    const testing_support::DiskRun next = RunOnDisk(image, testing_support::kSomeWednesday, board.variables);
    EXPECT_EQ(next.exit_code, 0) << next.console;
    EXPECT_TRUE(image.Content(board.list_path) == clean_list) << "not the list of one clean run";
    ++images;
  }
  std::cout << "[ crash    ] " << board.name << ", failed sync: " << images << " images\n";
}

INSTANTIATE_TEST_SUITE_P(
    Boards, CrashAtEveryOperation, testing::Values(0, 1, 2), [](const testing::TestParamInfo<int>& info) {
      return std::string(info.param == 0 ? "ClassicScan" : info.param == 1 ? "WholeNet" : "NewListOfTwelve");
    });

}  // namespace
