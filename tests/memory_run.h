#pragma once

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/testing/fault_injecting_disk.h"
#include "platform/testing/memory_disk.h"
#include "platform/testing/memory_terminal.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/stop.h"
#include "shared/settings.h"

namespace testing_support {

// The records of a run on a disk and a console held in memory, with the
// start values of every setting, for the tests of single steps. Every file
// operation goes through `faults`, which a test can make fail.
struct MemoryRun {
  explicit MemoryRun(platform::Date today = {1993, 4, 14, 3}) : clock(today) {}

  platform::MemoryDisk disk;
  platform::FaultInjectingDisk faults{disk};
  platform::MemoryTerminal terminal;
  platform::FixedClock clock;
  platform::MapEnvironment environment;
  platform::Host host{faults, terminal, clock, environment};
  run::Console console{terminal};
  shared::Settings settings = shared::DefaultSettings();
  run::RunState state;
};

// Runs `step`; the exit code when it ended the run, nothing when it returned.
inline std::optional<int> StopCodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const run::Stop& stop) {
    return stop.exit_code();
  }
  return std::nullopt;
}

}  // namespace testing_support
