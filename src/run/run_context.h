#pragma once

#include "platform/host.h"
#include "run/console.h"
#include "run/run_state.h"
#include "shared/settings.h"

namespace run {

// All that the steps of a run share: the host, the console, the settings
// and the state of the run. The node being added travels as an argument.
struct RunContext {
  platform::Host& host;
  Console& console;
  shared::Settings settings;
  RunState state;
};

}  // namespace run
