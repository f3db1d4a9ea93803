#pragma once

// Whole runs of the program on a disk in memory that a power loss ends at a
// chosen file operation, and the disks that the loss may leave behind: what
// was synced, plus none, all, seeded subsets or prefixes of the rest, or
// lengths that grew without their bytes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "program_test_support.h"

namespace testing_support {

// A board's files: DOS path -> bytes.
using BoardFiles = std::map<std::string, std::string>;

// The board on a disk in memory, every file on stable storage.
inline platform::MemoryDisk BoardDisk(const BoardFiles& files) {
  platform::MemoryDisk disk;
  for (const auto& [path, bytes] : files) {
    disk.AddFile(path, bytes);
  }
  return disk;
}

// What one run on a disk in memory did.
struct DiskRun {
  int exit_code = -1;
  std::string console;
  bool crashed = false;
  std::size_t operations = 0;  // the file operations it made, up to the crash
};

// Runs the program in this process on `disk`. With `crash_at` above 0 the
// machine stops before that file operation (counted from 1): it and every
// operation after it reach nothing, so that `disk` holds what the run had
// done until then, for MemoryDisk::Crash. The run itself meets errors from
// there on and ends as it may; nothing of that reaches the disk.
inline DiskRun RunOnDisk(platform::MemoryDisk& disk, platform::Date today, const Variables& variables,
                         std::uint64_t crash_at = 0) {
  platform::FaultInjectingDisk faults(disk);
  faults.FailAt(crash_at, platform::kAccessDenied, platform::FaultInjectingDisk::Fault::kCrash);
  platform::MemoryTerminal terminal;
  platform::FixedClock clock(today);
  platform::MapEnvironment environment({variables.begin(), variables.end()});
  platform::Host host{faults, terminal, clock, environment};
  DiskRun disk_run;
  disk_run.exit_code = driver::RunProgram(host);
  disk_run.console = terminal.text();
  disk_run.crashed = faults.fault_fired();
  disk_run.operations = disk_run.crashed ? crash_at - 1 : faults.operations().size();
  return disk_run;
}

// One way a power loss may leave the disk.
struct CrashImage {
  std::string name;
  platform::CrashPlan plan;
};

// The ways tried at each crash point: nothing of what was not synced kept,
// all of it, the lengths without the bytes, seeded subsets of whole writes
// and of 512-byte pages (a write across a page boundary kept in part), every
// prefix of the changes in the order they were made, and two of the pages. `seed` makes the subsets of
// each crash point differ from those of the others.
inline std::vector<CrashImage> CrashImagesOf(const platform::MemoryDisk& disk, std::uint64_t seed,
                                             int subsets = 3) {
  using Keep = platform::CrashPlan::Keep;
  using Length = platform::CrashPlan::Length;
  constexpr std::size_t kPage = 512;
  std::vector<CrashImage> images = {
      {"none kept", {Keep::kNone}},
      {"all kept", {Keep::kAll}},
      {"none kept, zero tail", {Keep::kNone, 0, 0, 0, Length::kZeroFilled}},
  };
  if (disk.UnsyncedChanges() == 0) {
    return {images.front()};
  }
  for (int i = 0; i < subsets; ++i) {
    const std::uint64_t subset_seed = seed * 1000 + static_cast<std::uint64_t>(i);
    images.push_back({"subset " + std::to_string(subset_seed), {Keep::kSubset, subset_seed}});
    images.push_back(
        {"pages, subset " + std::to_string(subset_seed), {Keep::kSubset, subset_seed, 0, kPage}});
    images.push_back({"subset " + std::to_string(subset_seed) + ", zero tail",
                      {Keep::kSubset, subset_seed, 0, 0, Length::kZeroFilled}});
  }
  // Each prefix of the changes as they were made; 0 and all of them are
  // above already.
  for (std::size_t count = 1; count < disk.UnsyncedChanges(); ++count) {
    images.push_back({"prefix " + std::to_string(count), {Keep::kPrefix, 0, count}});
  }
  const std::size_t pieces = disk.UnsyncedChanges(kPage);
  for (std::size_t count : {pieces / 2, pieces - 1}) {
    images.push_back({"pages, prefix " + std::to_string(count), {Keep::kPrefix, 0, count, kPage}});
  }
  return images;
}

}  // namespace testing_support
