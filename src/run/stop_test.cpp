#include "run/stop.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory_terminal.h"
#include "run/console.h"

namespace run {
namespace {

TEST(RuntimeErrorReport, ThreeDigitNumberAndUpperCaseHexPlace) {
  SourcePlace here = SourcePlace::current();
  std::string report = RuntimeErrorReport(5, here);

  EXPECT_EQ(report.substr(0, 18), "Runtime error 005 ");
  EXPECT_EQ(report.substr(18, 3), "at ");
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  std::string place = report.substr(21, 9);
  EXPECT_EQ(place, ErrorPlace(here));
  EXPECT_EQ(place.substr(4, 1), ":");
  char line[8];
  std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(here.line()));
  EXPECT_EQ(place.substr(5), line);
  for (char c : place.substr(0, 4)) {
    EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << place;
  }
}

// The place in a report is where the failing operation was tested, not a
// line inside the stop helpers, also through ValueOrStop.
TEST(RuntimeErrorReport, PlaceIsTheLineThatTestedTheOperation) {
  platform::MemoryTerminal terminal;
  Console console(terminal);
  unsigned tested_at = 0;
  std::vector<std::function<void()>> failures = {
      [&] { tested_at = __LINE__, StopOnError(console, platform::Status(5)); },
      [&] { tested_at = __LINE__, (void)ValueOrStop(console, platform::Result<int>::Error(5)); },
  };
  for (const auto& fail : failures) {
    terminal = platform::MemoryTerminal();
    EXPECT_THROW(fail(), Stop);
    char line[8];
    std::snprintf(line, sizeof line, "%04X.", tested_at);
    EXPECT_NE(terminal.standard_output().find(line), std::string::npos) << terminal.standard_output();
  }
}

TEST(FileErrorStop, ReportsOnStandardOutputAndEndsWithTheNumber) {
  platform::MemoryTerminal terminal;
  try {
    FileErrorStop(terminal, 101);
    FAIL() << "FileErrorStop returned";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.exit_code(), 101);
  }
  EXPECT_EQ(terminal.standard_output().substr(0, 21), "Runtime error 101 at ");
  EXPECT_EQ(terminal.text(), "") << "the report does not go through the coloured console";
}

TEST(Stops, MessagesAndExitCodeOne) {
  struct Case {
    const char* name;
    std::function<void(Console&)> stop;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"not found", [](Console& c) { AbortNotFound(c, "config.bbs"); },
       "Not found or unable to open: config.bbs, aborting"},
      {"not found, empty name", [](Console& c) { AbortNotFound(c, ""); },
       "Not found or unable to open: , aborting"},
      {"no configuration", [](Console& c) { AbortNoConfigFile(c); },
       "Not found or unable to open: darudazo.cfg aborting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryTerminal terminal;
    Console console(terminal);
    try {
      c.stop(console);
      FAIL() << "the stop returned";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.exit_code(), 1);
    }
    EXPECT_EQ(terminal.text(), c.line + "\n");
  }
}

}  // namespace
}  // namespace run
