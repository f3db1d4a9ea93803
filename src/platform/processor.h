#pragma once

#include <cstdint>

namespace platform {

// The processor generation, found from which bits of the x86 flags register
// can be changed: 0 = 8088/8086, 1 = 80286, 2 = 80386 or later. Every other
// processor family counts as 2.
std::int16_t DetectProcessorClass();

// True when the processor runs AVX2 instructions and the operating system
// keeps their registers, as the C library found at the start (no CPUID of
// the program's own, and no constructor that asks at every start).
bool ProcessorHasAvx2();

}  // namespace platform
