// A dry run on every disk that a power loss may leave at every file
// operation of a run: the journal of a run that did not finish, whole, cut
// short or damaged, records in part, temporaries of the display lists. On
// each, the dry run shows the console and the notes of a real run on the
// same disk, leaves the disk as it was, and its overlay ends holding the
// files that the real run leaves.

#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "crash_run.h"
#include "driver/run.h"
#include "platform/disk/overlay_disk.h"
#include "platform/testing/disk_tree.h"
#include "program_test_support.h"

namespace testing_support {
namespace {

// What one run on a disk in memory showed.
struct Shown {
  int exit_code = -1;
  std::string console;
  std::string notes;
  std::string standard_output;
};

Shown RunOn(platform::Disk& disk, const Variables& variables) {
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(kSomeWednesday);
  platform::MapEnvironment environment({variables.begin(), variables.end()});
  platform::Host host{disk, terminal, clock, environment};
  Shown shown;
  shown.exit_code = driver::RunProgram(host);
  shown.console = terminal.text();
  shown.notes = terminal.notes();
  shown.standard_output = terminal.standard_output();
  return shown;
}

// A net of 70 systems, more than one write of records takes, and last
// week's display lists beside the list.
BoardFiles Board() {
  std::string nodelist_text =
      ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
      "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  for (int i = 1; i <= 70; ++i) {
    const std::string n = std::to_string(i);
    nodelist_text += "," + n + ",Board_" + n + ",Munich,Sysop_" + n + ",49-89-55" + n + ",9600,CM,XA\n";
  }
  return {
      {"darudazo.cfg",
       Dos("NODELIST NODELIST.099\nMYNET 512\nANSIPATH DATA\\varn.ans\nASCIIPATH DATA\\varn.asc\n")},
      {"DATA\\bbslist.bbs", ListRecordBytes("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11)},
      {"DATA\\config.bbs", BbsConfigBytes(1)},
      {"DATA\\varn.ans", "last week's ANSI list"},
      {"DATA\\varn.asc", "last week's ASCII list"},
      {"NODELIST.099", Dos(nodelist_text + ";\n") + "\x1A"},
  };
}

TEST(DryRunAfterACrash, ShowsAndLeavesWhatTheRunWouldOnEveryDiskAPowerLossLeaves) {
  const Variables variables = {{"VARN", "DATA"}};
  platform::MemoryDisk clean_disk = BoardDisk(Board());
  const DiskRun clean = RunOnDisk(clean_disk, kSomeWednesday, variables);
  ASSERT_EQ(clean.exit_code, 0) << clean.console;
  int disks = 0;
  int journals = 0;
  for (std::uint64_t crash_at = 1; crash_at <= clean.operations + 1; ++crash_at) {
    platform::MemoryDisk disk = BoardDisk(Board());
    (void)RunOnDisk(disk, kSomeWednesday, variables, crash_at);
    for (const CrashImage& crash : CrashImagesOf(disk, crash_at, 1)) {
      SCOPED_TRACE("crash before operation " + std::to_string(crash_at) + ", " + crash.name);
      platform::MemoryDisk image = disk.Crash(crash.plan);
      platform::MemoryDisk real_disk = disk.Crash(crash.plan);
      const auto found = platform::DiskTree(image);
      journals += found.count("DATA\\bbslist.jnl") != 0 ? 1 : 0;
      ++disks;

      platform::OverlayDisk overlay(image);
      const Shown dry = RunOn(overlay, variables);
      const Shown real = RunOn(real_disk, variables);
      EXPECT_EQ(dry.exit_code, real.exit_code);
      EXPECT_EQ(dry.console, real.console);
      EXPECT_EQ(dry.notes, real.notes);
      EXPECT_EQ(dry.standard_output, real.standard_output);
      EXPECT_TRUE(platform::DiskTree(overlay) == platform::DiskTree(real_disk))
          << "the overlay ends unlike the disk of the real run";
      EXPECT_TRUE(platform::DiskTree(image) == found) << "the dry run changed the disk";
      EXPECT_TRUE(image.files_written().empty());
      if (HasFailure()) {
        return;
      }
    }
  }
  std::cout << "[ dry run  ] " << disks << " disks after a power loss, " << journals << " with a journal\n";
  EXPECT_GT(journals, 0);
}

}  // namespace
}  // namespace testing_support
