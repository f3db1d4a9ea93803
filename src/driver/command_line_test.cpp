#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver {
namespace {

TEST(ParseArguments, OnlyTheThreeOptionsAreTaken) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
  };
  const std::vector<Case> cases = {
      {{}, Action::kRun},
      {{"--help"}, Action::kShowHelp},
      {{"/?"}, Action::kShowHelp},
      {{"--version"}, Action::kShowVersion},
      // The first option decides when both are given.
      {{"--version", "--help"}, Action::kShowVersion},
      {{"--help", "/?"}, Action::kShowHelp},
      // Nothing else is an option, not even what other programs take.
      {{"-h"}, Action::kRefuse},
      {{"/h"}, Action::kRefuse},
      {{"/?x"}, Action::kRefuse},
      {{"--HELP"}, Action::kRefuse},
      {{"-"}, Action::kRefuse},
      {{"--"}, Action::kRefuse},
      {{""}, Action::kRefuse},
      {{"darudazo.cfg"}, Action::kRefuse},
      // One unknown argument refuses the whole line, also after an option.
      {{"--help", "extra"}, Action::kRefuse},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += "[" + std::string(argument) + "]";
    SCOPED_TRACE(shown);
    Request request = ParseArguments(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.problem.empty(), c.action != Action::kRefuse);
  }
}

TEST(ParseArguments, TheRefusalNamesTheArgumentWithoutControlBytes) {
  struct Case {
    std::string_view argument;
    std::string_view shown;
  };
  const std::vector<Case> cases = {
      {"--bogus", "\"--bogus\""},
      {"", "\"\""},
      // An escape sequence or a line end in an argument reaches the
      // terminal as text, never as a control.
      {"\x1b[2J", "\"\\x1B[2J\""},
      {"two\nlines", "\"two\\x0Alines\""},
      {"C:\\NODES", "\"C:\\x5CNODES\""},
      {"Gr\xC3\xBC\xC3\x9F" "e", "\"Gr\\xC3\\xBC\\xC3\\x9Fe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    std::vector<std::string_view> arguments = {c.argument};
    Request request = ParseArguments(arguments);
    ASSERT_EQ(request.action, Action::kRefuse);
    EXPECT_NE(request.problem.find(c.shown), std::string::npos) << request.problem;
    EXPECT_EQ(request.problem.find('\n'), std::string::npos);
    EXPECT_EQ(request.problem.find('\x1b'), std::string::npos);
    EXPECT_TRUE(request.problem.starts_with("darudazo: ")) << request.problem;
  }
}

}  // namespace
}  // namespace driver
