#pragma once

#include <string>

#include "driver/run_context.h"

namespace config {

// The name of the configuration file in the current directory.
inline constexpr const char* kConfigFileName = "darudazo.cfg";

// Applies the keywords of "darudazo.cfg" to the settings, has the nodelist
// located, reports the display-list settings and creates both display lists.
// May end the run.
void ReadConfigFile(driver::RunContext& run);

}  // namespace config
