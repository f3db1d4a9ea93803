#include "platform/disk/line_end_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>

#include "platform/processor.h"

namespace platform {

#if defined(__x86_64__)
namespace {

// The sum of the 32 byte lanes; each sum of eight of them is at most 8 x
// 255. Compiled for AVX2 as its caller, which a lambda would not be.
__attribute__((target("avx2"))) inline std::size_t SumOfLanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

}  // namespace

// As FindLineBeginningWithSse2, thirty-two places at a time. The lines begun
// are summed in bytes per lane and added up every 255 steps; a step has no
// branch but the one for a wanted line.
__attribute__((target("avx2"))) const char* FindLineBeginningWithAvx2(const char* from, const char* to,
                                                                      const LineFirstBytes& firsts,
                                                                      std::size_t& lines_passed) {
  if (from >= to) {
    return to;
  }
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i first0 = _mm256_set1_epi8(firsts[0]);
  const __m256i first1 = _mm256_set1_epi8(firsts[1]);
  const __m256i first2 = _mm256_set1_epi8(firsts[2]);
  const __m256i zero = _mm256_setzero_si256();
  __m256i begun = zero;  // per byte lane, the lines begun there (mod 256)
  int steps = 0;
  const char* p = from + 1;
  while (to - p >= 32) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i begins =
        _mm256_or_si256(_mm256_cmpeq_epi8(before, lf),
                        _mm256_andnot_si256(_mm256_cmpeq_epi8(here, lf), _mm256_cmpeq_epi8(before, cr)));
    const __m256i first =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(here, first0), _mm256_cmpeq_epi8(here, first1)),
                        _mm256_cmpeq_epi8(here, first2));
    const auto wanted = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(begins, first)));
    if (wanted != 0) {
      lines_passed += SumOfLanes(begun);
      const int at = __builtin_ctz(wanted);
      const std::uint64_t in_front =
          static_cast<unsigned>(_mm256_movemask_epi8(begins)) & ((std::uint64_t{1} << at) - 1u);
      lines_passed += static_cast<std::size_t>(__builtin_popcountll(in_front));
      return p + at;
    }
    // Each place that begins a line is all ones, -1: subtracted, it counts.
    begun = _mm256_sub_epi8(begun, begins);
    if (++steps == 255) {
      lines_passed += SumOfLanes(begun);
      begun = zero;
      steps = 0;
    }
    p += 32;
  }
  lines_passed += SumOfLanes(begun);
  return FindLineBeginningWithSse2(p - 1, to, firsts, lines_passed);
}
#endif

std::vector<LineSkip> AvailableLineSkips() {
  std::vector<LineSkip> skips = {LineSkip::kPortable};
#if defined(__SSE2__)
  skips.push_back(LineSkip::kSse2);
#endif
#if defined(__x86_64__)
  if (ProcessorHasAvx2()) {
    skips.push_back(LineSkip::kAvx2);
  }
#endif
  return skips;
}

LineSkip ChosenLineSkip() {
  // Asked once: the processor does not change during a run.
  static const LineSkip kChosen = AvailableLineSkips().back();
  return kChosen;
}

LineSkipSearch SearchOf(LineSkip skip) {
  switch (skip) {
    case LineSkip::kAvx2:
#if defined(__x86_64__)
      if (ProcessorHasAvx2()) {
        return &FindLineBeginningWithAvx2;
      }
#endif
      break;
    case LineSkip::kSse2:
#if defined(__SSE2__)
      return &FindLineBeginningWithSse2;
#else
      break;
#endif
    case LineSkip::kPortable:
      break;
  }
  return &FindLineBeginningWithPortable;
}

}  // namespace platform
