#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// The search for the end of a text line: the first CR or LF of a stretch of
// bytes. A nodelist's lines are short and most of them are passed over, so
// the search is inline and looks at sixteen bytes at a time where the
// processor can (SSE2, which every x86-64 processor has); the portable
// search gives the same answers everywhere.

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

}  // namespace platform
