#pragma once

#include <cstddef>

#include "run/run_context.h"

namespace nodelist {

// The nodelist is read through a buffer of this size, and only as far as the
// scan needs it: a large nodelist costs few system calls, and its rest after
// the operator's net is never read.
inline constexpr std::size_t kNodelistBufferSize = 64 * 1024;

// Walks the nodelist to the Host line of MyNet and hands every following
// node line to the BBS list; with WholeNet, to the net's Host or Region line
// in zone MyZone and every node of its section. When the net is not found,
// or the list has Unix line ends that hide it, a hint on the standard error
// says why. May end the run.
void ScanNodelist(run::RunContext& run);

}  // namespace nodelist
