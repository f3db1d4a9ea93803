#include "config/upper_case.h"

namespace config {

namespace {

// The accented letters of code page 437 that have an upper-case form of their
// own. The sharp s has none, so it folds to a plain S; that lets a keyword
// typed with it still be recognised.
struct Folding {
  unsigned char lower;
  unsigned char upper;
};
constexpr Folding kAccentedLetters[] = {
    {129, 154},  // ü Ü
    {130, 144},  // é É
    {132, 142},  // ä Ä
    {134, 143},  // å Å
    {135, 128},  // ç Ç
    {145, 146},  // æ Æ
    {148, 153},  // ö Ö
    {164, 165},  // ñ Ñ
    {225, 'S'},  // ß S
};

}  // namespace

unsigned char UpperCaseChar(unsigned char c) {
  // Not std::toupper: the host's locale must not decide what a byte means.
  if (c >= 'a' && c <= 'z') {
    return static_cast<unsigned char>(c - 'a' + 'A');
  }
  for (const Folding& folding : kAccentedLetters) {
    if (folding.lower == c) {
      return folding.upper;
    }
  }
  return c;
}

std::string UpperCaseString(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(UpperCaseChar(static_cast<unsigned char>(c)));
  }
  return upper;
}

}  // namespace config
