// The README's console of the demo against the demo's real console: the
// first run of the program on a copy of the sample board, as scripts/demo
// runs it. So the README cannot drift from what the program shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_test_support.h"
#include "readme_blocks.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(DARUDAZO_SOURCE_DIR);

TEST(ReadmeExamples, TheDemosConsole) {
  TempDir board;
  for (const char* name : {"darudazo.cfg", "nodes/NODELIST.099", "data/config.bbs", "data/bbslist.bbs"}) {
    WriteFile(board / name, ReadFile(kSource / "sample" / name));
  }
  const Outcome first_run = RunProgramBinary(board.path(), {{"VARN", "data"}});
  ASSERT_EQ(first_run.exit_code, 0) << first_run.error_output;
  EXPECT_EQ(first_run.error_output, "");
  EXPECT_EQ(
      BlockDifference(BlockAfter(ReadFile(kSource / "README.md"), "The console of the demo's first run:"),
                      first_run.lines()),
      "");
}

// The README's report of a dry run against the report of a dry run on a copy
// of the sample board.
TEST(ReadmeExamples, TheDryRunsReport) {
  TempDir board;
  for (const char* name : {"darudazo.cfg", "nodes/NODELIST.099", "data/config.bbs", "data/bbslist.bbs"}) {
    WriteFile(board / name, ReadFile(kSource / "sample" / name));
  }
  const Outcome dry = RunProgramBinary(board.path(), {{"VARN", "data"}}, {}, {"--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.error_output;
  const std::vector<std::string> lines = dry.lines();
  auto report = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.starts_with("Dry run: "); });
  ASSERT_NE(report, lines.end()) << dry.console;
  EXPECT_EQ(
      BlockDifference(BlockAfter(ReadFile(kSource / "README.md"), "here on a copy of the sample board:"),
                      std::vector<std::string>(report, lines.end())),
      "");
}

// What the comparison takes for a match, and what not.
TEST(ReadmeBlocks, ALineOfDotsStandsForTheLinesItLeavesOut) {
  const std::string markdown =
      "Before:\nthe rest of the paragraph\n\n    first\n    ...\n    fourth  \n\n    fifth\nText after.\n"
      "    indented, but after the text\n";
  const std::vector<std::string> block = BlockAfter(markdown, "Before:");
  EXPECT_EQ(block, (std::vector<std::string>{"first", "...", "fourth", "", "fifth"}));
  EXPECT_EQ(BlockDifference(block, {"first", "second", "third", "fourth   ", "", "fifth"}), "");
  EXPECT_EQ(BlockDifference(block, {"first", "fourth", "", "fifth"}), "");
  EXPECT_NE(BlockDifference(block, {"first", "second", "fourth", "", "fifth", "sixth"}), "");
  EXPECT_NE(BlockDifference(block, {"first", "second", "fourth", "", "Fifth"}), "");
  EXPECT_NE(BlockDifference(block, {"second", "fourth", "", "fifth"}), "");
  EXPECT_NE(BlockDifference(BlockAfter(markdown, "No such line:"), {"first"}), "");
}

}  // namespace
}  // namespace testing_support
