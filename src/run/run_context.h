#pragma once

#include "run/run_state.h"
#include "shared/settings.h"
#include "run/console.h"
#include "shared/node_entry.h"
#include "platform/host.h"

namespace run {

// All that the steps of a run share: the host, the console and the three
// records of the run.
struct RunContext {
  platform::Host& host;
  Console& console;
  shared::Settings settings;
  run::RunState state;
  shared::NodeEntry node;
};

}  // namespace run
