// A run that opens no archive loads neither the plugin that reads archives
// nor libarchive, nor anything libarchive would bring along: it costs the run
// nothing. Seen in the mappings of the running program while it waits on a
// pipe for the rest of its nodelist, and in the files a whole run opens.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_maker.h"
#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::TempDir;
using testing_support::WaitForSize;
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
          ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"));
  // The system is appended: the run is in its scan, waiting for more.
  ASSERT_TRUE(WaitForSize(dir / "bbslist.bbs", 345, 10s)) << program.Console();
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

}  // namespace
