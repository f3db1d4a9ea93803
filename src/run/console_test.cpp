#include "run/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "run/stop.h"

namespace run {
namespace {

// A console whose every write fails with error 5, keeping the report.
class FailingTerminal : public platform::Terminal {
 public:
  void SetColour(platform::TextColour) override {}
  platform::Status Write(std::string_view) override { return platform::Status(5); }
  platform::Status EndLine() override { return platform::Status(5); }
  platform::Status ClearScreen() override { return platform::Status(5); }
  platform::Status WriteStandardOutput(std::string_view bytes) override {
    report += bytes;
    return {};
  }
  void WriteNote(std::string_view) override {}
  platform::Break TakeBreak() override { return {}; }
  platform::Break PendingBreak() const override { return {}; }
  bool ShowsColours() const override { return false; }

  std::string report;
};

// A console write that fails reports the place of the call that wrote, not
// a line of the console itself, also when a stop writes its message.
TEST(Console, AFailingWriteReportsTheCallersPlace) {
  struct Case {
    const char* name;
    unsigned line;  // the line the write stands on
    std::function<void(Console&)> write;
  };
  // Each case on one line, so that __LINE__ is the line of its write.
  // clang-format off
  const std::vector<Case> cases = {
      {"write", __LINE__, [](Console& c) { c.Write("a"); }},
      {"line", __LINE__, [](Console& c) { c.WriteLine("a"); }},
      {"pieces", __LINE__, [](Console& c) { c.WriteLine({"a", "b"}); }},
      {"empty line", __LINE__, [](Console& c) { c.EmptyLine(); }},
      {"clear", __LINE__, [](Console& c) { c.ClearScreen(); }},
      {"stop message", __LINE__, [](Console& c) { StopWithMessage(c, "a", "note"); }},
      {"not found", __LINE__, [](Console& c) { AbortNotFound(c, "x", "note"); }},
      {"no configuration", __LINE__, [](Console& c) { AbortNoConfigFile(c, "note"); }},
  };
  // clang-format on
  const std::string this_file = ErrorPlace(SourcePlace::current()).substr(0, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingTerminal terminal;
    Console console(terminal);
    try {
      c.write(console);
      FAIL() << "the write returned";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.exit_code(), 5);
    }
    char line[8];
    std::snprintf(line, sizeof line, "%04X", c.line);
    EXPECT_EQ(terminal.report, "Runtime error 005 at " + this_file + ":" + line + ".\n");
  }
}

}  // namespace
}  // namespace run
