#include "platform/processor.h"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The C library's header spells its results as C's _Bool, which clang takes
// only in C; g++ takes it in C++ as well. In C++ it is bool.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define DARUDAZO_HAS_CPU_FEATURES 1
#endif
#endif

namespace platform {

std::int16_t DetectProcessorClass() {
#if defined(__i386__)
  // Bits 12 to 15 of the flags register are stuck at 1 on the 8086 and at 0
  // on the 80286 in real mode; from the 80386 on some of them can change.
  unsigned int saved, with_zero, with_high;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "pushl $0\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl $0xF000\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %2\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(saved), "=&r"(with_zero), "=&r"(with_high)
      :
      : "cc", "memory");
  if ((with_zero & 0xF000) == 0xF000) {
    return 0;
  }
  if ((with_high & 0xF000) == 0) {
    return 1;
  }
  return 2;
#else
  // x86-64 and every other processor family are at least an 80386.
  return 2;
#endif
}

bool ProcessorHasAvx2() {
#if defined(DARUDAZO_HAS_CPU_FEATURES)
  // What the dynamic loader found about the processor, read from the C
  // library's own table: asking costs no instruction of the processor's.
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace platform
