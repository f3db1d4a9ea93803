#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// The search for the end of a text line: the first CR or LF of a stretch of
// bytes. A nodelist's lines are short and most of them are passed over, so
// the search is inline and looks at sixteen bytes at a time where the
// processor can (SSE2, which every x86-64 processor has); the portable
// search gives the same answers everywhere. The search over the lines in
// front of a wanted one (FindLineBeginningWith...) has an AVX2 form too,
// chosen at run time where the processor has it.

// The first CR or LF in [from, to), or `to` when there is none.
inline const char* FindCrOrLfPortable(const char* from, const char* to) {
  for (; from < to; ++from) {
    if (*from == '\r' || *from == '\n') {
      return from;
    }
  }
  return to;
}

#if defined(__SSE2__)
// The same, sixteen bytes at a time; the bytes before `to` are all that is
// read.
inline const char* FindCrOrLfSse2(const char* from, const char* to) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (to - from >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (found != 0) {
      return from + __builtin_ctz(static_cast<unsigned>(found));
    }
    from += 16;
  }
  return FindCrOrLfPortable(from, to);
}
#endif

inline const char* FindCrOrLf(const char* from, const char* to) {
#if defined(__SSE2__)
  return FindCrOrLfSse2(from, to);
#else
  return FindCrOrLfPortable(from, to);
#endif
}

// The search for the next line that begins with one of a few bytes, over
// the lines in between without looking at each of them: a nodelist holds
// tens of thousands of lines in front of the few that a search for a net
// stops at, and each of those begins with a keyword's letter.
//
// A line begins after an LF, and after a CR that no LF follows (that LF is
// the CR's own and belongs to its line end), as the text reader splits
// lines.

// The bytes a wanted line may begin with: up to three (repeat one to want
// fewer).
using LineFirstBytes = std::array<char, 3>;

inline bool IsLineFirstByte(char byte, const LineFirstBytes& firsts) {
  return byte == firsts[0] || byte == firsts[1] || byte == firsts[2];
}

// True when a line begins at the byte `here`, which follows `before`.
inline bool BeginsLine(char before, char here) { return before == '\n' || (before == '\r' && here != '\n'); }

// Looks at every place p with from < p < to (the byte before each lies in
// the stretch too): the first place where a line begins with one of
// `firsts`, or `to` when there is none. Adds the number of lines that begin
// in front of it to `lines_passed`.
inline const char* FindLineBeginningWithPortable(const char* from, const char* to,
                                                 const LineFirstBytes& firsts, std::size_t& lines_passed) {
  if (from >= to) {
    return to;
  }
  for (const char* p = from + 1; p < to; ++p) {
    if (BeginsLine(p[-1], *p)) {
      if (IsLineFirstByte(*p, firsts)) {
        return p;
      }
      ++lines_passed;
    }
  }
  return to;
}

#if defined(__SSE2__)
// The same, sixteen places at a time, each compared with the byte before
// it; the lines begun are summed in bytes and added up every 255 steps, so
// that a step has no branch but the one for a wanted line.
inline const char* FindLineBeginningWithSse2(const char* from, const char* to, const LineFirstBytes& firsts,
                                             std::size_t& lines_passed) {
  if (from >= to) {
    return to;
  }
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i first0 = _mm_set1_epi8(firsts[0]);
  const __m128i first1 = _mm_set1_epi8(firsts[1]);
  const __m128i first2 = _mm_set1_epi8(firsts[2]);
  const __m128i zero = _mm_setzero_si128();
  __m128i begun = zero;  // per byte lane, the lines begun there (mod 256)
  int steps = 0;
  auto add_begun = [&] {
    const __m128i sums = _mm_sad_epu8(begun, zero);
    // Each half's sum is at most 8 x 255: it fits the low 32 bits.
    lines_passed += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    begun = zero;
    steps = 0;
  };
  const char* p = from + 1;
  while (to - p >= 16) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i begins = _mm_or_si128(
        _mm_cmpeq_epi8(before, lf), _mm_andnot_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(before, cr)));
    const __m128i first =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, first0), _mm_cmpeq_epi8(here, first1)),
                     _mm_cmpeq_epi8(here, first2));
    const int wanted = _mm_movemask_epi8(_mm_and_si128(begins, first));
    if (wanted != 0) {
      add_begun();
      const int at = __builtin_ctz(static_cast<unsigned>(wanted));
      const auto in_front = static_cast<unsigned>(_mm_movemask_epi8(begins)) & ((1u << at) - 1u);
      lines_passed += static_cast<std::size_t>(std::popcount(in_front));
      return p + at;
    }
    // Each place that begins a line is all ones, -1: subtracted, it counts.
    // As sixteen bytes (what _mm_sub_epi8 does, in the compiler's vector
    // type).
    using Lanes = unsigned char __attribute__((vector_size(16)));
    begun = reinterpret_cast<__m128i>(reinterpret_cast<Lanes>(begun) - reinterpret_cast<Lanes>(begins));
    if (++steps == 255) {
      add_begun();
    }
    p += 16;
  }
  add_begun();
  return FindLineBeginningWithPortable(p - 1, to, firsts, lines_passed);
}
#endif

#if defined(__x86_64__)
// The same, thirty-two places at a time, for a processor with AVX2
// (ProcessorHasAvx2); the rest after the last such step goes to the SSE2
// search. Compiled for AVX2 on its own, so that nothing else of the program
// needs it.
const char* FindLineBeginningWithAvx2(const char* from, const char* to, const LineFirstBytes& firsts,
                                      std::size_t& lines_passed);
#endif

// The searches for a wanted line, of which one is chosen per processor.
enum class LineSkip {
  kPortable,
  kSse2,  // where the build targets SSE2 (every x86-64 build)
  kAvx2,  // x86-64 with AVX2 at run time
};
using LineSkipSearch = const char* (*)(const char* from, const char* to, const LineFirstBytes& firsts,
                                       std::size_t& lines_passed);

// The searches this build and this processor can run, the plainest first.
std::vector<LineSkip> AvailableLineSkips();
// The fastest of them, chosen at the first call and kept for the run.
LineSkip ChosenLineSkip();
// The search of each kind; the portable one for a kind that is not
// available.
LineSkipSearch SearchOf(LineSkip skip);

}  // namespace platform
