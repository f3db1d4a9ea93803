// A run that opens no archive loads neither the plugin that reads archives
// nor libarchive, nor anything libarchive would bring along: it costs the run
// nothing. Seen in the mappings of the running program while it waits on a
// pipe for the rest of its nodelist.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

}  // namespace
