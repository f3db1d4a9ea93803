/*
 * Checks ParseCommandLine with a table of argument lists, each with the action and file it must
 * give. No process is started and no file is needed, as the function works on the arguments alone.
 */
#include "viewer/command_line.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace viewer {
namespace {

TEST(ParseCommandLine, ReadsOneFileOrAnOptionThatShowsText) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string_view file;
  };
  // In "--show -- --show" the first is the option and the last a file name. In "bbslist.bbs
  // --help" the option wins although a file was already collected.
  const Case cases[] = {
      {{"bbslist.bbs"}, Action::kShowList, "bbslist.bbs"},
      {{"-"}, Action::kShowList, "-"},
      {{"--", "-odd.bbs"}, Action::kShowList, "-odd.bbs"},
      {{"--", "--help"}, Action::kShowList, "--help"},
      {{"--help"}, Action::kShowHelp, ""},
      {{"-h"}, Action::kShowHelp, ""},
      {{"bbslist.bbs", "--help"}, Action::kShowHelp, ""},
      {{"--version"}, Action::kShowVersion, ""},
      {{"bbslist.bbs", "--version"}, Action::kShowVersion, ""},
      {{"--show", "varn.ans"}, Action::kShowDisplayList, "varn.ans"},
      {{"varn.asc", "--show"}, Action::kShowDisplayList, "varn.asc"},
      {{"--show", "--", "--show"}, Action::kShowDisplayList, "--show"},
      {{"--show"}, Action::kUsageError, ""},
      {{"--show", "a.ans", "b.ans"}, Action::kUsageError, ""},
      {{"-V"}, Action::kUsageError, ""},
      {{}, Action::kUsageError, ""},
      {{"a.bbs", "b.bbs"}, Action::kUsageError, ""},
      {{"--"}, Action::kUsageError, ""},
      {{"-x", "bbslist.bbs"}, Action::kUsageError, ""},
      {{"--verbose"}, Action::kUsageError, ""},
  };
  for (const auto& c : cases) {
    const Request request = ParseCommandLine(c.arguments);
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(request.action, c.action) << shown;
    // For the rows with "" this also checks that no file name is left in the request, as with two
    // files.
    EXPECT_EQ(request.file, c.file) << shown;
    // The wording is left open: a problem must be named for a usage error and for nothing else.
    EXPECT_EQ(request.problem.empty(), c.action != Action::kUsageError) << shown;
  }
}

}  // namespace
}  // namespace viewer
