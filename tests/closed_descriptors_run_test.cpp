// The built program started with a standard descriptor closed, as a cron
// line with "2>&-" or a daemon that closes its descriptors starts it. No file
// of the run may take the closed descriptor's place: every file ends as in a
// run with the descriptor open. A closed standard output still ends the run
// with error 103 at its first console line, before any file is touched.

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::BbsConfigBytes;
using testing_support::Dos;
using testing_support::ListRecordBytes;
using testing_support::ProgramStart;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

const fs::path kSample = fs::path(DARUDAZO_SOURCE_DIR) / "sample";

// A board: its files and what the run is started with.
struct Board {
  std::string name;
  std::map<std::string, std::string> files;
  std::string standard_input;  // the nodelist when the configuration names none
  int exit_code;               // of the run with every descriptor open
};

std::map<std::string, std::string> SampleFiles(const std::string& mynet) {
  std::string config_text = ReadFile(kSample / "darudazo.cfg");
  const std::string net_line = "MYNET 512\r\n";
  config_text.replace(config_text.find(net_line), net_line.size(), "MYNET " + mynet + "\r\n");
  return {{"darudazo.cfg", config_text},
          {"nodes/NODELIST.099", ReadFile(kSample / "nodes/NODELIST.099")},
          {"data/config.bbs", ReadFile(kSample / "data/config.bbs")},
          {"data/bbslist.bbs", ReadFile(kSample / "data/bbslist.bbs")}};
}

std::vector<Board> Boards() {
  return {
      // Adds systems and writes both display lists.
      {"the sample board", SampleFiles("512"), "", 0},
      // Adds nothing and says why on the standard error: the note that a
      // list opened in the place of descriptor 2 would get.
      {"the sample board with a net not found", SampleFiles("5120"), "",
       testing_support::kNetNotFoundExitCode},
  };
}

struct BoardRun {
  int exit_code = -1;
  std::string console;
  std::string error_output;
  std::map<std::string, std::optional<std::string>> files;  // by name; nothing when missing
};

const std::vector<std::string> kFilesOfARun = {
    "darudazo.cfg",  "nodes/NODELIST.099", "data/config.bbs", "data/bbslist.bbs",
    "data/varn.ans", "data/varn.asc",      "varn.ans",        "varn.asc"};

BoardRun RunBoard(const Board& board, std::vector<int> closed) {
  TempDir dir;
  for (const auto& [name, bytes] : board.files) {
    WriteFile(dir / name, bytes);
  }
  ProgramStart start(dir.path());
  start.variables = {{"VARN", "data"}};
  start.closed_descriptors = std::move(closed);
  RunningProgram program(start);
  program.Feed(board.standard_input);
  program.CloseInput();
  BoardRun board_run;
  board_run.exit_code = program.WaitForExit(30s).value_or(-1);
  board_run.console = program.Console();
  board_run.error_output = program.ErrorOutput();
  for (const std::string& name : kFilesOfARun) {
    board_run.files[name] =
        fs::exists(dir / name) ? std::optional<std::string>(ReadFile(dir / name)) : std::nullopt;
  }
  return board_run;
}

void ExpectSameFiles(const BoardRun& board_run, const BoardRun& open) {
  for (const std::string& name : kFilesOfARun) {
    SCOPED_TRACE(name);
    // Compared as truth values: the bytes of whole lists make unreadable reports.
    EXPECT_EQ(board_run.files.at(name).has_value(), open.files.at(name).has_value());
    EXPECT_TRUE(board_run.files.at(name) == open.files.at(name))
        << "the file differs from a run with it open";
  }
}

// With the standard input or the standard error closed, the run is the run
// with it open: every file byte for byte, the console, the exit code.
TEST(ClosedStandardDescriptor, InputOrErrorClosedLeavesEveryFileAsWithItOpen) {
  for (const Board& board : Boards()) {
    SCOPED_TRACE(board.name);
    const BoardRun open = RunBoard(board, {});
    ASSERT_EQ(open.exit_code, board.exit_code) << open.console;
    for (int fd : {0, 2}) {
      SCOPED_TRACE("descriptor " + std::to_string(fd) + " closed");
      const BoardRun board_run = RunBoard(board, {fd});
      EXPECT_EQ(board_run.exit_code, open.exit_code);
      EXPECT_EQ(board_run.console, open.console);
      ExpectSameFiles(board_run, open);
      if (fd == 2) {
        EXPECT_EQ(board_run.error_output, "");
      } else {
        EXPECT_EQ(board_run.error_output, open.error_output);
      }
    }
  }
}

// A closed standard output ends the run at its first console line with
// error 103, as it always did, and no file is opened before.
TEST(ClosedStandardDescriptor, OutputClosedEndsWithError103AndTouchesNoFile) {
  for (const Board& board : Boards()) {
    SCOPED_TRACE(board.name);
    for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{1, 2}, {0, 1, 2}}) {
      SCOPED_TRACE(std::to_string(closed.size()) + " descriptors closed");
      const BoardRun board_run = RunBoard(board, closed);
      EXPECT_EQ(board_run.exit_code, 103);
      EXPECT_EQ(board_run.console, "");
      for (const std::string& name : kFilesOfARun) {
        SCOPED_TRACE(name);
        auto before = board.files.find(name);
        const std::optional<std::string> expected =
            before == board.files.end() ? std::nullopt : std::optional<std::string>(before->second);
        EXPECT_TRUE(board_run.files.at(name) == expected) << "a file was touched";
      }
    }
  }
}

// A nodelist read from a standard input that is closed is not an empty
// nodelist: its first read fails with 103, and nothing is added.
TEST(ClosedStandardDescriptor, NodelistFromAClosedInputFailsWith103) {
  std::map<std::string, std::string> files = {
      {"darudazo.cfg", Dos("MYNET 512\n")},
      {"data/config.bbs", BbsConfigBytes()},
      {"data/bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11)}};
  const Board board{"nodelist on the standard input", files,
                    Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                        ",1,System_1,Munich,Sysop,49-89-100001,9600,CM\n;\n"),
                    0};
  const BoardRun open = RunBoard(board, {});
  ASSERT_EQ(open.exit_code, 0) << open.console;
  ASSERT_GT(open.files.at("data/bbslist.bbs")->size(), files["data/bbslist.bbs"].size());

  const BoardRun board_run = RunBoard(board, {0});
  EXPECT_EQ(board_run.exit_code, 103);
  static const std::regex kReport("\nRuntime error 103 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  EXPECT_TRUE(std::regex_search(board_run.console, kReport)) << board_run.console;
  EXPECT_TRUE(board_run.files.at("data/bbslist.bbs") == files["data/bbslist.bbs"]);
}

}  // namespace
