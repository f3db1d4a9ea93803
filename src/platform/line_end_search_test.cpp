#include "platform/line_end_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

using Search = const char* (*)(const char*, const char*);

std::vector<std::pair<const char*, Search>> Searches() {
  std::vector<std::pair<const char*, Search>> searches = {{"portable", &FindCrOrLfPortable},
                                                          {"chosen", &FindCrOrLf}};
#if defined(__SSE2__)
  searches.emplace_back("SSE2", &FindCrOrLfSse2);
#endif
  return searches;
}

// Every search against the plainest one: line ends at every place of a
// stretch, in front of and after sixteen-byte steps, none at all, and
// bytes that are close to CR and LF (12, 14, 0x8A, 0x8D).
TEST(FindCrOrLf, EverySearchFindsTheFirstCrOrLf) {
  std::mt19937 random(20261224);
  const std::string alphabet = std::string("ab,-\x0C\x0E\x8A\x8D\x1A ", 10);
  for (const auto& [name, search] : Searches()) {
    SCOPED_TRACE(name);
    for (std::size_t length = 0; length <= 70; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (char end : {'\r', '\n'}) {
          std::string text;
          for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % alphabet.size()];
          }
          if (at < length) {
            text[at] = end;
          }
          const char* first = text.data();
          ASSERT_EQ(search(first, first + length) - first, static_cast<std::ptrdiff_t>(at))
              << "length " << length << ", line end at " << at;
          // A stretch that ends before the line end does not see it.
          ASSERT_EQ(search(first, first + std::min(at, length)) - first,
                    static_cast<std::ptrdiff_t>(std::min(at, length)));
        }
      }
    }
  }
}

TEST(FindCrOrLf, RandomTextAgreesWithThePortableSearch) {
  std::mt19937 random(1224);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 300, 'x');
    for (char& c : text) {
      unsigned pick = random() % 64;
      c = pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>(random() % 256);
    }
    const std::size_t from = text.empty() ? 0 : random() % text.size();
    const char* begin = text.data() + from;
    const char* end = text.data() + text.size();
    for (const auto& [name, search] : Searches()) {
      ASSERT_EQ(search(begin, end), FindCrOrLfPortable(begin, end)) << name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace platform
