#pragma once

#include "run/run_context.h"

namespace nodelist {

// Sets NodelistPath to a nodelist that opens, named outright or as the
// current weekly issue, or ends the run with its message.
void LocateNodelist(run::RunContext& run);

}  // namespace nodelist
