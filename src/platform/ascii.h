#pragma once

#include <string>
#include <string_view>

namespace platform {

// Letter case as DOS names have it: only the ASCII letters A to Z have
// another case; every other byte, the letters of a code page among them, is
// its own. Header-only, so that the archive plugin, which links nothing of
// the program, folds names by the same rule.

// `c` with A to Z made a to z.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A to Z made a to z.
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = LowerAscii(c);
  }
  return lower;
}

// True when `a` and `b` are equal but for the case of ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
