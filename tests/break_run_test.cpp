// A break (SIGINT) sent to the running program while it adds systems read
// from its standard input: the run must end at its next console line with
// "^C" and exit code 255, with a line on the standard error, and the BBS
// list must be as the run found it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(BreakDuringRun, EndsAtTheNextConsoleLineAndTakesBackWhatItAdded) {
  TempDir dir;
  const std::string original = ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11) +
                               ListRecordBytes("Lakeside", "Lena Berg", "49-89-900002", 0x22);
  WriteFile(dir / "bbslist.bbs", original);
  WriteFile(dir / "config.bbs", BbsConfigBytes());
  // Without NODELIST and NODEPATH the nodelist is the standard input.
  WriteFile(dir / "darudazo.cfg", Dos("MYNET 512\n"));

  RunningProgram program(ProgramStart(dir.path()));
  program.Feed(
      Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
          ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
          ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,9600,CM\n"
          ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,HST\n"
          "Pvt,11,Private_Board,Munich,Pat_Doe,-Unpublished-,9600,CM\n"));
  // The private node's line: the run has taken the three systems and waits
  // for more.
  ASSERT_TRUE(program.WaitForConsole("Private node dedected, skipping        \n", 10s))
      << "the program did not take the three systems: " << program.Console();

  program.Signal(SIGINT);
  // A hub is skipped with a console line: the first console operation after
  // the break.
  program.Feed(Dos("Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"));
  program.CloseInput();
  const std::optional<int> exit_code = program.WaitForExit(10s);
  ASSERT_TRUE(exit_code.has_value()) << "the program did not end after the break";

  EXPECT_EQ(*exit_code, 255) << program.Console();
  const std::string& console = program.Console();
  EXPECT_TRUE(console.ends_with("\n^C\n")) << console;
  EXPECT_EQ(console.find("Administrative node"), std::string::npos) << console;
  // The three systems it had appended are taken back, and the next run
  // adds them.
  EXPECT_TRUE(ReadFile(dir / "bbslist.bbs") == original) << "the list is not as the run found it";
  EXPECT_FALSE(std::filesystem::exists(dir / "bbslist.jnl"));
  // The standard error says so, and the break as it says a stop signal.
  EXPECT_EQ(
      program.ErrorOutput(),
      "darudazo: stopped by a break (SIGINT, Ctrl-C)\n"
      "darudazo: bbslist.bbs: the run did not finish, so the 3 systems it found are not added: the list "
      "is as it was before the run\n");
  EXPECT_EQ(ReadFile(dir / "varn.asc").find("Press enter to finish view"), std::string::npos);
}

}  // namespace
