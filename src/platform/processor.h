#pragma once

#include <cstdint>

namespace platform {

// The processor generation, found from which bits of the x86 flags register
// can be changed: 0 = 8088/8086, 1 = 80286, 2 = 80386 or later. Every other
// processor family counts as 2.
std::int16_t DetectProcessorClass();

}  // namespace platform
