// A run that opens no archive loads neither the plugin that reads archives
// nor libarchive, nor anything libarchive would bring along: it costs the run
// nothing. Seen in the mappings of the running program while it waits on a
// pipe for the rest of its nodelist, and in the files a whole run opens.
// And a run that needs the plugin and cannot load it stops, saying how to
// install it.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "nodelist/friday.h"
#include "nodelist/issue_names.h"
#include "platform/clock.h"
#include "program_test_support.h"
#include "run/run_state.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::SplitLines;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char* kStrace = "/usr/bin/strace";

TEST(PlainRun, MapsNoArchiveLibrary) {
  TempDir dir;
  WriteFile(dir / "bbslist.bbs", "");
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  // Without NODELIST and NODEPATH the nodelist is the standard input.
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\n"));
  RunningProgram program(ProgramStart(dir.path()));
  program.Feed(
      Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
          ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
          "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"));
  // The system is added and the hub passed over: the run is in its scan,
  // waiting for more.
  ASSERT_TRUE(program.WaitForConsole("Administrative node (Hub), skipping", 10s)) << program.Console();
  const std::string maps = ReadFile("/proc/" + std::to_string(program.pid()) + "/maps");
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
  for (const char* library : {"darudazo-unpack", "libarchive", "libxml2", "libicu"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  }
  program.Feed(Dos(";\n"));
  program.CloseInput();
  ASSERT_EQ(program.WaitForExit(10s), std::optional<int>(0)) << program.Console() << program.ErrorOutput();
  EXPECT_EQ(ReadFile(dir / "bbslist.bbs").size(), 345u);
}

// With UNPACK a week whose list itself is there is read without a look at
// any archive: the run opens no plugin. Whatever today's date, every day's
// list is there; beside it, the archives of every day, which a run that has
// only them opens the plugin for.
TEST(PlainRun, WithUnpackTheWeeksListLoadsNoArchiveLibrary) {
  if (access(kStrace, X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed, so the files a run opens cannot be seen";
  }
  const std::string list =
      Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
          ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n;\n");
  const std::string zip =
      testing_support::MakeArchive(testing_support::archive_kinds::kZip, {{"NODELIST.LST", list}});
  // The files the run opens, from the trace of its system calls.
  auto opened_files = [](const TempDir& dir) {
    TempDir trace;
    ProgramStart start(dir.path());
    start.variables = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    start.wrapper = {kStrace, "-f", "-q", "-o", (trace / "trace").string(), "-e", "trace=openat,open"};
    RunningProgram program(start);
    program.CloseInput();
    const std::optional<int> exit_code = program.WaitForExit(30s);
    if (program.ErrorOutput().find("ptrace") != std::string::npos) {
      return std::string("ptrace");
    }
    EXPECT_EQ(exit_code, std::optional<int>(0)) << program.Console() << program.ErrorOutput();
    return ReadFile(trace / "trace");
  };
  auto board = [](const TempDir& dir) {
    WriteFile(dir / "bbslist.bbs", "");
    WriteFile(dir / "config.bbs", BbsConfigBytes());
    WriteFile(dir / "darudazo.cfg", Dos("NODEPATH nodes\nNODELIST NODELIST.???\nMYNET 512\nUNPACK\n"));
    std::filesystem::create_directory(dir / "nodes");
  };
  char name[32];
  TempDir plain;
  board(plain);
  for (int day = 1; day <= 366; ++day) {
    std::snprintf(name, sizeof name, "NODELIST.%03d", day);
    WriteFile(plain / "nodes" / name, list);
    std::snprintf(name, sizeof name, "NODELIST.Z%02d", day % 100);
    WriteFile(plain / "nodes" / name, zip);
  }
  TempDir packed;
  board(packed);
  for (int last_two = 0; last_two < 100; ++last_two) {
    std::snprintf(name, sizeof name, "NODELIST.Z%02d", last_two);
    WriteFile(packed / "nodes" / name, zip);
  }
  const std::string plain_trace = opened_files(plain);
  if (plain_trace == "ptrace") {
    GTEST_SKIP() << "system calls cannot be traced here";
  }
  EXPECT_NE(plain_trace.find("NODELIST.", 0), std::string::npos) << plain_trace;
  EXPECT_EQ(plain_trace.find("darudazo-unpack"), std::string::npos) << plain_trace;
  EXPECT_EQ(plain_trace.find("libarchive"), std::string::npos) << plain_trace;
  EXPECT_EQ(ReadFile(plain / "bbslist.bbs").size(), 345u);
  const std::string packed_trace = opened_files(packed);
  EXPECT_NE(packed_trace.find("darudazo-unpack.so"), std::string::npos) << packed_trace;
  EXPECT_EQ(ReadFile(packed / "bbslist.bbs").size(), 345u);
}

// The day numbers of this week's and last week's issue, as the program
// reckons them today.
struct IssueDays {
  int this_week = 0;
  int last_week = 0;
  bool operator==(const IssueDays&) const = default;
};
IssueDays TodaysIssueDays() {
  platform::SystemClock clock;
  run::RunState state;
  nodelist::LastFridayDay(clock, state);
  auto issue = [&state](int friday_day) {
    return friday_day > 0 ? friday_day : friday_day + ((state.date_year - 1) % 4 == 0 ? 366 : 365);
  };
  return {issue(state.friday_day), issue(state.friday_day - 7)};
}

// Without its plugin the program can look into no archive: a run that has
// to stops (exit 1) before it writes anything, with the line that says where
// the plugin was looked for, why it did not load and how to install it,
// rather than passing this week's archive over for last week's list and
// missing the new systems unseen. Where it is installed, the same board
// reads the archive.
TEST(MissingPlugin, ARunThatMustLookIntoAnArchiveStops) {
  namespace fs = std::filesystem;
  const IssueDays days = TodaysIssueDays();
  const std::string this_week = nodelist::DayNumberText(days.this_week);
  const std::string archive = "NODELIST.Z" + this_week.substr(1);
  const std::string list = Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n,5,");
  auto net_list = [&list](const std::string& system) {
    return list + Dos(system + ",Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n;\n") + "\x1A";
  };
  const std::string zip = testing_support::MakeArchive(testing_support::archive_kinds::kZip,
                                                       {{"NODELIST." + this_week, net_list("Zipped_BBS")}});
  const std::string old_record = ListRecordBytes("Old Board", "Old Sysop", "49-30-999");
  enum class Plugin { kNowhere, kNoPluginInItsPlace, kInstalled };
  const struct {
    std::string name;
    std::string nodelist;  // NODELIST of darudazo.cfg
    Plugin plugin;
  } cases[] = {
      {"this week's archive, last week's list beside it", "NODELIST.???", Plugin::kNowhere},
      {"an archive named outright", archive, Plugin::kNowhere},
      {"a file that is no plugin beside the program", archive, Plugin::kNoPluginInItsPlace},
      {"the plugin installed", "NODELIST.???", Plugin::kInstalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir board;
    WriteFile(board / "bbslist.bbs", old_record);
    WriteFile(board / "config.bbs", BbsConfigBytes());
    WriteFile(board / "darudazo.cfg",
              Dos("NODEPATH nodes\nNODELIST " + c.nodelist + "\nMYNET 512\nUNPACK\n"));
    WriteFile(board / "nodes" / archive, zip);
    WriteFile(board / "nodes" / ("NODELIST." + nodelist::DayNumberText(days.last_week)),
              net_list("Last_Weeks_BBS"));
    // The program as an installation holds it, in bin/ of a prefix of its
    // own, away from the build tree, where the plugin sits beside it.
    TempDir prefix;
    fs::create_directories(prefix / DARUDAZO_INSTALL_BINDIR);
    const fs::path program = prefix / DARUDAZO_INSTALL_BINDIR / "darudazo";
    fs::copy_file(DARUDAZO_BINARY, program);
    if (c.plugin == Plugin::kNoPluginInItsPlace) {
      WriteFile(program.parent_path() / "darudazo-unpack.so", "not a shared object\n");
    } else if (c.plugin == Plugin::kInstalled) {
      const fs::path installed = prefix / DARUDAZO_INSTALL_LIBDIR / "darudazo";
      fs::create_directories(installed);
      fs::copy_file(DARUDAZO_UNPACK_PLUGIN, installed / "darudazo-unpack.so");
    }
    ProgramStart start(board.path());
    start.program = program;
    RunningProgram run(start);
    run.CloseInput();
    const std::optional<int> exit_code = run.WaitForExit(std::chrono::minutes(1));
    if (TodaysIssueDays() != days) {
      GTEST_SKIP() << "the day changed during the run";
    }
    const std::string console = run.Console();
    const std::string errors = run.ErrorOutput();
    if (c.plugin == Plugin::kInstalled) {
      EXPECT_EQ(exit_code, std::optional<int>(0)) << console << errors;
      EXPECT_NE(ReadFile(board / "bbslist.bbs").find("Zipped BBS"), std::string::npos);
      continue;
    }
    EXPECT_EQ(exit_code, std::optional<int>(1)) << console << errors;
    EXPECT_EQ(SplitLines(console).back(), "Unable to access: nodes\\" + archive + " -- aborting");
    const std::vector<std::string> lines = SplitLines(errors);
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_TRUE(
        lines[0].starts_with("darudazo: nodes/" + archive +
                             ": cannot look into it for the nodelist: darudazo-unpack.so, which reads "
                             "archives, cannot be loaded: " +
                             (program.parent_path() / "darudazo-unpack.so").string() + ": "))
        << lines[0];
    // Both places are named, the installed one last, then what to do.
    EXPECT_NE(lines[0].find("/" DARUDAZO_INSTALL_LIBDIR
                            "/darudazo/darudazo-unpack.so: cannot open shared object file: No such file or "
                            "directory; install the plugin in one of those places"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(
        "or take UNPACK out of darudazo.cfg and unpack the nodelist yourself (see darudazo.cfg(5))"))
        << lines[0];
    // Nothing was written: the list is as it was, no display list was made.
    EXPECT_EQ(ReadFile(board / "bbslist.bbs"), old_record);
    EXPECT_FALSE(fs::exists(board / "varn.ans"));
    EXPECT_FALSE(fs::exists(board / "varn.asc"));
  }
}

}  // namespace
