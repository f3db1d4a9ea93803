#pragma once

#include <cstddef>

#include "run/run_context.h"

namespace nodelist {

// The nodelist is read through a buffer of this size, and only as far as the
// scan needs it: a large nodelist costs few system calls, and its rest after
// the operator's net is never read.
inline constexpr std::size_t kNodelistBufferSize = 64 * 1024;

// Walks the nodelist to the Host line of MyNet and hands every following
// node line to the BBS list. May end the run.
void ScanNodelist(run::RunContext& run);

}  // namespace nodelist
