#pragma once

#include "driver/run_context.h"

namespace nodelist {

// Walks the nodelist to the Host line of MyNet and hands every following
// node line to the BBS list. May end the run.
void ScanNodelist(driver::RunContext& run);

}  // namespace nodelist
