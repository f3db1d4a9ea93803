// Runs that do not finish, and what they leave: nothing. A stop before the
// first record, a journal's name taken by something that is no journal, a
// list the run created, a report that a stop writes once, and a run that
// waits for the list while the run before it stops.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_run.h"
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

namespace fs = std::filesystem;

constexpr std::size_t kRecordSize = 345;

// Net 512 with `systems` systems to add.
std::string NetNodelist(int systems) {
  std::string text = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= systems; ++i) {
    const std::string node = std::to_string(i);
    text += "," + node + ",System_" + node + ",Munich,Sysop_" + node + ",49-89-" +
            std::to_string(100000 + i) + ",9600,CM\n";
  }
  return Dos(text + ";\n") + "\x1A";
}

// A board in `dir`: data files in DATA, a nodelist named outright.
std::string PrepareBoard(const TempDir& dir) {
  std::string list = ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11);
  WriteFile(dir / "DATA" / "bbslist.bbs", list);
  WriteFile(dir / "DATA" / "config.bbs", BbsConfigBytes());
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\n"));
  WriteFile(dir / "NODELIST.099", NetNodelist(3));
  return list;
}

const testing_support::Variables kData = {{"VARN", "DATA"}};

// Anything but a plain file at the journal's name: never read, never waited
// on, never replaced or followed; the run stops before it changes anything,
// with an error of the exit codes' table.
TEST(JournalName, TakenByAnythingButAPlainFileStopsTheRunAtOnce) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string is;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, "a FIFO"},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere.jnl", at); },
       "a symbolic link"},
      {"a link to a file",
       [](const fs::path& at) {
         WriteFile(at.parent_path() / "precious.txt", "precious");
         fs::create_symlink("precious.txt", at);
       },
       "a symbolic link"},
      {"a directory", [](const fs::path& at) { fs::create_directory(at); }, "a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string list = PrepareBoard(dir);
    c.make(dir / "DATA" / "bbslist.jnl");
    ProgramStart start(dir.path());
    start.variables = kData;
    RunningProgram program(start);
    program.CloseInput();
    ASSERT_EQ(program.WaitForExit(10s), std::optional<int>(5)) << "the run waited on the journal's name";
    EXPECT_EQ(program.ErrorOutput(),
              "darudazo: DATA/bbslist.jnl: the name of the list's journal is taken by " + c.is +
                  ", which the run neither reads nor replaces; nothing is changed until "
                  "it is removed\n");
    EXPECT_NE(program.Console().find("\nRuntime error 005 at "), std::string::npos) << program.Console();
    EXPECT_TRUE(ReadFile(dir / "DATA" / "bbslist.bbs") == list);
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "DATA" / "bbslist.jnl")));
    if (fs::exists(dir / "DATA" / "precious.txt")) {
      EXPECT_EQ(ReadFile(dir / "DATA" / "precious.txt"), "precious");
    }
  }
}

// A damaged journal is kept aside under a name that is free: an older one
// and a directory in the way stay as they are, and the run goes on.
TEST(JournalName, AJournalKeptAsideNeverReplacesAnother) {
  TempDir dir;
  const std::string list = PrepareBoard(dir);
  WriteFile(dir / "DATA" / "badjourn.jnl", "kept from last month");
  fs::create_directory(dir / "DATA" / "badjou01.jnl");
  const std::string damaged(400, 'x');
  WriteFile(dir / "DATA" / "bbslist.jnl", damaged);
  const testing_support::Outcome outcome = RunProgramBinary(dir.path(), kData);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
  EXPECT_EQ(
      outcome.error_output,
      "darudazo: DATA/bbslist.jnl: a journal that is damaged was left by a run that did not finish; the "
      "list is left as it is, and the journal moved to DATA/badjou02.jnl\n");
  EXPECT_EQ(ReadFile(dir / "DATA" / "badjourn.jnl"), "kept from last month");
  EXPECT_TRUE(fs::is_directory(dir / "DATA" / "badjou01.jnl"));
  EXPECT_EQ(ReadFile(dir / "DATA" / "badjou02.jnl"), damaged);
  EXPECT_FALSE(fs::exists(dir / "DATA" / "bbslist.jnl"));
  EXPECT_EQ(ReadFile(dir / "DATA" / "bbslist.bbs").size(), list.size() + 3 * kRecordSize);
}

// Without VARN the run looks for the data files in its own directory; the
// list it creates there goes again when config.bbs is not found beside it.
TEST(CreatedList, IsRemovedAgainWhenTheRunStops) {
  TempDir dir;
  PrepareBoard(dir);
  const testing_support::Outcome outcome = RunProgramBinary(dir.path());
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_TRUE(
      outcome.console.ends_with("Creating new BBSLIST.BBS\nNo systems are listed in BBSLIST.BBS\n"
                                "Not found or unable to open: config.bbs, aborting\n"))
      << outcome.console;
  EXPECT_FALSE(fs::exists(dir / "bbslist.bbs")) << "an empty list is left in the board's directory";
  EXPECT_FALSE(fs::exists(dir / "bbslist.jnl"));
}

// A journal that cannot be made ends the run before its first record, with
// one report and one line on the standard error.
TEST(UnmadeJournal, StopsTheRunWithOneReport) {
  testing_support::BoardFiles files = {
      {"darudazo.cfg", Dos("MYNET 512\nNODELIST NODELIST.099\n")},
      {"DATA\\bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11)},
      {"DATA\\config.bbs", BbsConfigBytes()},
      {"DATA\\varn.ans", "last week's ANSI list"},
      {"DATA\\varn.asc", "last week's ASCII list"},
      {"NODELIST.099", NetNodelist(3)},
  };
  platform::MemoryDisk disk = testing_support::BoardDisk(files);
  // The list may be written, but no name made beside it.
  disk.DenyCreatingIn("DATA");
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(testing_support::kSomeWednesday);
  const testing_support::Variables variables = {{"VARN", "DATA"}};
  platform::MapEnvironment environment({variables.begin(), variables.end()});
  platform::Host host{disk, terminal, clock, environment};
  EXPECT_EQ(driver::RunProgram(host), 5);
  const std::string& output = terminal.standard_output();
  EXPECT_TRUE(output.starts_with("Runtime error 005 at ")) << output;
  EXPECT_EQ(output.find("Runtime error", 1), std::string::npos) << "the report came twice: " << output;
  EXPECT_EQ(
      terminal.notes(),
      "darudazo: DATA/bbslist.jnl: cannot write the journal: Permission denied\n"
      "darudazo: DATA/bbslist.bbs: the run did not finish, so the 3 systems it found are not added: the list "
      "is as it was before the run\n");
  EXPECT_TRUE(disk.Content("DATA\\bbslist.bbs") == files.at("DATA\\bbslist.bbs"));
}

// A run that waits for the list while the run before it holds it, and that
// run then stops and removes the list it created: the waiting run does not
// append to the removed file, but creates the list anew and keeps its
// records in it.
TEST(CreatedList, ARunWaitingForItCreatesItAnewWhenItIsRemoved) {
  TempDir dir;
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\nNODELIST NODES.FIF\n"));
  ASSERT_EQ(mkfifo((dir / "NODES.FIF").c_str(), 0644), 0);
  // The first run waits in the FIFO's open, holding the list it created.
  RunningProgram first{ProgramStart(dir.path())};
  first.CloseInput();
  ASSERT_TRUE(first.WaitForConsole("trying to access NODES.FIF\n", 10s)) << first.Console();
  ASSERT_TRUE(fs::exists(dir / "bbslist.bbs"));

  // The second reads its nodelist from its standard input.
  WriteFile(dir / "second" / "darudazo.cfg", Dos("MYNET 512\n"));
  ProgramStart second_start(dir / "second");
  second_start.variables = {{"VARN", ".."}};
  RunningProgram second(second_start);
  ASSERT_TRUE(second.WaitForErrorOutput("darudazo: waiting for another run", 10s)) << second.ErrorOutput();

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(10s), std::optional<int>(128 + SIGTERM));
  second.Feed(NetNodelist(3));
  second.CloseInput();
  ASSERT_EQ(second.WaitForExit(10s), std::optional<int>(0)) << second.Console() << second.ErrorOutput();
  EXPECT_NE(second.Console().find("3 different systems listed now."), std::string::npos) << second.Console();
  EXPECT_EQ(ReadFile(dir / "bbslist.bbs").size(), 3 * kRecordSize) << "the records went into a removed file";
}

}  // namespace
