// The program's arguments, run as its own process: --help, /? and --version
// answer on the standard output, anything else is refused on the standard
// error, and none of them touches a file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

// Every file below `directory` with its bytes and permissions.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string key = std::filesystem::relative(entry.path(), directory).string();
    std::string permissions = std::to_string(static_cast<int>(entry.status().permissions()));
    files[key] = permissions + ":" + (entry.is_regular_file() ? ReadFile(entry.path()) : "<dir>");
  }
  return files;
}

struct ArgumentCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string output_starts;  // the standard output begins with this; empty: no output
  std::string error;          // the whole standard error
};

const std::vector<ArgumentCase>& ArgumentCases() {
  static const std::vector<ArgumentCase> kCases = {
      {{"--help"}, 0, "Usage: darudazo [--dry-run [--show-lists]]\n", ""},
      {{"/?"}, 0, "Usage: darudazo [--dry-run [--show-lists]]\n", ""},
      {{"--version"}, 0, "darudazo " DARUDAZO_VERSION " (Darudazo version v1.00)\n", ""},
      {{"--version", "--help"}, 0, "darudazo " DARUDAZO_VERSION, ""},
      {{"-h"}, 0, "Usage: darudazo [--dry-run [--show-lists]]\n", ""},
      {{"-x"},
       2,
       "",
       "darudazo: unknown argument \"-x\"; a run takes no arguments but --dry-run (darudazo --help tells "
       "more)\n"},
      {{"NODELIST.099"},
       2,
       "",
       "darudazo: unknown argument \"NODELIST.099\"; a run takes no arguments but --dry-run (darudazo --help "
       "tells "
       "more)\n"},
      {{"--help", "--bogus"},
       2,
       "",
       "darudazo: unknown argument \"--bogus\"; a run takes no arguments but --dry-run (darudazo --help "
       "tells more)\n"},
      {{"--show-lists"},
       2,
       "",
       "darudazo: --show-lists shows the display lists of a dry run: it goes with --dry-run (darudazo --help "
       "tells more)\n"},
      {{""},
       2,
       "",
       "darudazo: unknown argument \"\"; a run takes no arguments but --dry-run (darudazo --help tells "
       "more)\n"},
  };
  return kCases;
}

void ExpectAnswer(const ArgumentCase& c, const Outcome& outcome) {
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  if (c.output_starts.empty()) {
    EXPECT_EQ(outcome.console, "");
  } else {
    EXPECT_TRUE(outcome.console.starts_with(c.output_starts)) << outcome.console;
  }
  EXPECT_EQ(outcome.error_output, c.error);
}

// In a board's directory a run without arguments would append the net's
// systems and write both display lists.
TEST(CommandLineRun, AnswersWithoutTouchingTheBoardsFiles) {
  for (const ArgumentCase& c : ArgumentCases()) {
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front());
    Board board("MYNET 512\n",
                "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n;\n");
    const auto before = Snapshot(board.dir().path());
    Outcome outcome = RunProgramBinary(board.dir().path(), {}, {}, c.arguments);
    ExpectAnswer(c, outcome);
    EXPECT_EQ(Snapshot(board.dir().path()), before);
  }
}

// Elsewhere a run would create an empty list; VARN is not looked at either.
TEST(CommandLineRun, AnswersWithoutCreatingAFileInAnEmptyDirectory) {
  for (const ArgumentCase& c : ArgumentCases()) {
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front());
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    Outcome outcome = RunProgramBinary(dir.path(), {{"VARN", "data"}}, {}, c.arguments);
    ExpectAnswer(c, outcome);
    std::vector<std::string> names;
    for (const auto& [name, content] : Snapshot(dir.path())) {
      names.push_back(name);
    }
    EXPECT_EQ(names, std::vector<std::string>{"data"});
  }
}

TEST(CommandLineRun, TheHelpTellsWhatARunReadsAndWrites) {
  TempDir dir;
  Outcome outcome = RunProgramBinary(dir.path(), {}, {}, {"--help"});
  ASSERT_EQ(outcome.exit_code, 0);
  for (std::string_view part : {"darudazo.cfg", "VARN", "bbslist.bbs", "config.bbs", "varn.ans", "varn.asc",
                                "WHOLENET", "UNPACK", "NEWEST", "man darudazo", "--version", "/?"}) {
    EXPECT_NE(outcome.console.find(part), std::string::npos) << part;
  }
  // Plain text, no control bytes: it is read on any terminal or in a pipe.
  for (char c : outcome.console) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  }
}

// An answer that cannot be written (a full disk) ends with 1, and the
// standard error says why.
TEST(CommandLineRun, AnAnswerThatCannotBeWrittenIsSaid) {
  using namespace std::chrono_literals;
  for (const char* option : {"--help", "--version", "/?"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    ProgramStart start(dir.path());
    start.wrapper = {"sh", "-c", "exec \"$0\" \"$1\" >/dev/full"};
    start.arguments = {option};
    RunningProgram program(start);
    program.CloseInput();
    EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(1));
    EXPECT_EQ(program.ErrorOutput(), std::string("darudazo: standard output: cannot write the ") +
                                         (std::string_view(option) == "--version" ? "version" : "help") +
                                         ": No space left on device\n");
  }
}

TEST(CommandLineRun, WithoutArgumentsTheRunIsAsAlways) {
  Board board("MYNET 512\n",
              "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
              ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n;\n");
  Outcome outcome = RunProgramBinary(board.dir().path());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 1));
  EXPECT_EQ(Names(board), std::vector<std::string>{"First BBS"});
}

}  // namespace
}  // namespace testing_support
