#pragma once

#include "config/run_state.h"
#include "config/settings.h"
#include "driver/console.h"
#include "nodelist/node_entry.h"
#include "platform/host.h"

namespace driver {

// All that the steps of a run share: the host, the console and the three
// records of the run.
struct RunContext {
  platform::Host& host;
  Console& console;
  config::Settings settings;
  config::RunState state;
  nodelist::NodeEntry node;
};

}  // namespace driver
