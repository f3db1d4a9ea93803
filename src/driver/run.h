#pragma once

#include "platform/host.h"

namespace driver {

// One whole run of the program on `host`; returns its exit code.
int RunProgram(platform::Host& host);

}  // namespace driver
