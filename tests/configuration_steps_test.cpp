// The steps of a run that follow the data files, one after the other as the
// run takes them: the configuration file, the nodelist's location and the
// creation of the display lists, on a disk in memory.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "display/display_lists.h"
#include "driver/run.h"
#include "memory_run.h"
#include "nodelist/nodelist_location.h"
#include "program_test_support.h"

namespace {

using testing_support::MemoryRun;
using testing_support::StopCodeOf;

// A run with its configuration file and a nodelist that opens, taken
// through the steps that follow the data files.
struct ConfigRun : MemoryRun {
  explicit ConfigRun(const std::string& steps) {
    disk.AddFile("darudazo.cfg", steps);
    disk.AddFile("NODELIST.123", "");
  }
  std::optional<int> Read() {
    return StopCodeOf([this] {
      config_file.Read(settings);
      nodelist::LocateNodelist(host.disk, console, settings, state);
      display::ReportDisplaySettings(console, settings);
      config_file.Close();
      display_lists.Create(
          {state.list_path, state.bbs_config_path, run::kConfigFileName, state.nodelist_path});
    });
  }

  config::ConfigFile config_file{host.disk, console};
  display::DisplayLists display_lists{host.disk, console, settings};
};

TEST(ConfigurationSteps, ReportsTheSettingsAfterTheNodelistAndCreatesTheLists) {
  ConfigRun steps(
      "NODELIST NODELIST.123\r\nNOCMSTRING x\r\nANSIPATH a.ans\r\nASCIIPATH b.asc\r\n"
      "LISTNONCM\r\nFOOTERLINE bye\r\nHEADERLINE hello\r\nLISTMO\r\n");
  steps.disk.AddFile("b.asc", "old contents");
  EXPECT_EQ(steps.Read(), std::nullopt);
  EXPECT_EQ(steps.terminal.Lines(), (std::vector<std::string>{
                                        "Checking configfile",
                                        "Nodelist defined in config NODELIST.123",
                                        "Direct mode was selected, trying to access NODELIST.123",
                                        "Found nodelist",
                                        "ANS/ASC files will be written.",
                                        "Files: a.ans, b.asc",
                                        "Headerline defined",
                                        "Footerline defined",
                                        "Mail only systems will be listed",
                                        "NonCm systems will be listed",
                                    }));
  EXPECT_TRUE(steps.display_lists.enabled());
  EXPECT_TRUE(steps.display_lists.ansi_list().is_open());
  EXPECT_TRUE(steps.display_lists.ascii_list().is_open());
  // Written under their temporary names; last week's list stays as it was
  // until the end of the run.
  EXPECT_TRUE(steps.disk.Exists("a.$an"));
  EXPECT_EQ(steps.disk.Content("b.$as"), "");
  EXPECT_EQ(steps.disk.Content("b.asc"), "old contents");
  // The configuration file and the nodelist are closed again; only the two
  // lists stay open, and last week's b.asc, whose attributes its
  // replacement got.
  EXPECT_EQ(steps.disk.open_count(), 3u);
}

TEST(ConfigurationSteps, ListsTurnedOffAreNeitherReportedNorCreated) {
  ConfigRun steps("LISTMO\r\nNOANSISTUFF\r\nLISTNONCM\r\nHEADERLINE x\r\n");
  EXPECT_EQ(steps.Read(), std::nullopt);
  EXPECT_EQ(steps.terminal.Lines(), (std::vector<std::string>{
                                        "Checking configfile",
                                        "Nodelist defined in config ",
                                        "Direct mode was selected, trying to access ",
                                        "Found nodelist",
                                        "Mail only systems will be listed",
                                        "NonCm systems will be listed",
                                    }));
  EXPECT_FALSE(steps.display_lists.ansi_list().is_open());
  EXPECT_FALSE(steps.display_lists.ascii_list().is_open());
  EXPECT_FALSE(steps.disk.Exists("varn.ans"));
  EXPECT_FALSE(steps.disk.Exists("varn.asc"));
  EXPECT_EQ(steps.disk.open_count(), 0u);
}

// A list that cannot be created turns both off; the other is still created,
// and each warning stands in light cyan with cyan after it.
TEST(ConfigurationSteps, AListThatCannotBeCreatedTurnsTheListsOff) {
  struct Case {
    bool ansi_read_only;
    bool ascii_read_only;
    std::string warnings;
  };
  const Case cases[] = {
      {true, false, "{11}Problem creating ANSI files\n"},
      {false, true, "{11}Problem creating ASCII files\n"},
      {true, true, "{11}Problem creating ANSI files\nProblem creating ASCII files\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warnings);
    ConfigRun steps("NODELIST NODELIST.123\r\n");
    steps.disk.AddFile("varn.ans", "ansi", c.ansi_read_only);
    steps.disk.AddFile("varn.asc", "ascii", c.ascii_read_only);
    steps.console.SetColour(run::kCyan);
    EXPECT_EQ(steps.Read(), std::nullopt);
    steps.console.WriteLine("next");
    EXPECT_EQ(steps.terminal.coloured_text(),
              "{3}Checking configfile\nNodelist defined in config NODELIST.123\n"
              "Direct mode was selected, trying to access NODELIST.123\nFound nodelist\n"
              "ANS/ASC files will be written.\nFiles: varn.ans, varn.asc\n" +
                  c.warnings + "{3}next\n");
    EXPECT_FALSE(steps.display_lists.enabled());
    EXPECT_TRUE(steps.settings.lists_enabled) << "the settings were changed";
    // A read-only list keeps its contents; the other one is emptied once
    // it takes last week's place, at the end of the run.
    steps.display_lists.Finish();
    steps.display_lists.PutInPlace();
    EXPECT_EQ(steps.disk.Content("varn.ans"), c.ansi_read_only ? "ansi" : "");
    EXPECT_EQ(steps.disk.Content("varn.asc"), c.ascii_read_only ? "ascii" : "");
  }
}

// A failing read or close of the configuration file ends the run with the
// error's number as the exit code and the run-time error report.
TEST(ConfigurationSteps, FileErrorsEndTheRun) {
  const std::string config_text = "MYNET 512\r\nNODELIST NODELIST.123\r\n";
  std::vector<std::uint64_t> points;
  {
    ConfigRun dry(config_text);
    ASSERT_EQ(dry.Read(), std::nullopt);
    const auto& operations = dry.faults.operations();
    for (std::size_t i = 0; i < operations.size(); ++i) {
      if (operations[i].path == run::kConfigFileName && operations[i].kind != "open") {
        points.push_back(i + 1);
      }
    }
  }
  ASSERT_FALSE(points.empty());
  for (std::uint64_t point : points) {
    SCOPED_TRACE(point);
    ConfigRun steps(config_text);
    steps.faults.FailAt(point, platform::kAccessDenied);
    EXPECT_EQ(steps.Read(), 5);
    EXPECT_TRUE(steps.faults.fault_fired());
    EXPECT_EQ(steps.terminal.standard_output().rfind("Runtime error 005 at ", 0), 0u);
    EXPECT_FALSE(steps.display_lists.ansi_list().is_open());
  }
}

// In a whole run the configuration file stays open while the nodelist is
// located and the display settings are reported: a failing close ends the
// run after those lines and before any display list exists.
TEST(ConfigurationSteps, TheConfigurationFileClosesAfterTheLocationAndTheReport) {
  auto board = [](MemoryRun& memory) {
    memory.disk.AddFile("darudazo.cfg", "NODELIST NODELIST.123\r\nLISTMO\r\n");
    memory.disk.AddFile("NODELIST.123", "");
    memory.disk.AddFile("config.bbs", testing_support::BbsConfigBytes());
  };
  std::uint64_t close_point = 0;
  {
    MemoryRun dry;
    board(dry);
    // No MYNET: the run finishes without finding a net.
    ASSERT_EQ(driver::RunProgram(dry.host), testing_support::kNetNotFoundExitCode) << dry.terminal.text();
    const auto& operations = dry.faults.operations();
    for (std::size_t i = 0; i < operations.size(); ++i) {
      if (operations[i].path == run::kConfigFileName && operations[i].kind == "close") {
        close_point = i + 1;
      }
    }
  }
  ASSERT_NE(close_point, 0u);
  MemoryRun memory;
  board(memory);
  memory.faults.FailAt(close_point, platform::kAccessDenied);
  EXPECT_EQ(driver::RunProgram(memory.host), 5);
  std::vector<std::string> lines = memory.terminal.Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            (std::vector<std::string>{
                "Checking configfile",
                "Nodelist defined in config NODELIST.123",
                "Direct mode was selected, trying to access NODELIST.123",
                "Found nodelist",
                "ANS/ASC files will be written.",
                "Files: varn.ans, varn.asc",
                "Mail only systems will be listed",
            }));
  EXPECT_NE(memory.terminal.standard_output().find("Runtime error 005 at "), std::string::npos);
  EXPECT_FALSE(memory.disk.Exists("varn.ans"));
  EXPECT_FALSE(memory.disk.Exists("varn.asc"));
}

}  // namespace
