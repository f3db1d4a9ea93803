#include "platform/disk/line_end_search.h"

#include <gtest/gtest.h>

#include <algorithm>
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

const char* Name(LineSkip skip) {
  switch (skip) {
    case LineSkip::kPortable:
      return "portable";
    case LineSkip::kSse2:
      return "SSE2";
    case LineSkip::kAvx2:
      return "AVX2";
  }
  return "?";
}

// Every search this build and this processor run; the chosen one is among
// them.
std::vector<std::pair<const char*, LineSkipSearch>> LineSearches() {
  std::vector<std::pair<const char*, LineSkipSearch>> searches;
  for (LineSkip skip : AvailableLineSkips()) {
    searches.emplace_back(Name(skip), SearchOf(skip));
  }
  return searches;
}

TEST(LineSkip, TheChosenOneIsTheLastAvailable) {
  const std::vector<LineSkip> available = AvailableLineSkips();
  ASSERT_FALSE(available.empty());
  EXPECT_EQ(available.front(), LineSkip::kPortable);
  EXPECT_EQ(ChosenLineSkip(), available.back());
#if defined(__SSE2__)
  EXPECT_NE(std::find(available.begin(), available.end(), LineSkip::kSse2), available.end());
#endif
  // Each kind has a search of its own, and one that is not available falls
  // back to the portable search.
  for (LineSkip skip : {LineSkip::kPortable, LineSkip::kSse2, LineSkip::kAvx2}) {
    const bool there = std::find(available.begin(), available.end(), skip) != available.end();
    EXPECT_EQ(SearchOf(skip) == SearchOf(LineSkip::kPortable), !there || skip == LineSkip::kPortable)
        << Name(skip);
  }
}

// The answer from the lines themselves: the text split at its line ends as
// the reader splits it, from the place `from` on (a line begins there).
struct Wanted {
  std::size_t at;
  std::size_t lines_in_front;
};
Wanted FromTheLines(const std::string& text, std::size_t from, const LineFirstBytes& firsts) {
  std::size_t lines = 0;
  std::size_t begin = from;
  while (begin < text.size()) {
    if (begin > from && IsLineFirstByte(text[begin], firsts)) {
      return {begin, lines - 1};
    }
    ++lines;
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) {
      break;
    }
    begin = end + 1;
    if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') {
      ++begin;
    }
  }
  return {text.size(), lines == 0 ? 0 : lines - 1};
}

// Every search against the lines of random texts made of line ends, the
// wanted first bytes and others, from every kind of place: the line found,
// and the lines that begin in front of it. Texts run up to a few hundred
// bytes, so that the sixteen-byte steps, their sums and the rest after them
// all take part.
TEST(FindLineBeginningWith, EverySearchAgreesWithTheLines) {
  std::mt19937 random(20261224);
  const std::string alphabet = "\r\n\r\nHZRHzh,x \x1A\x0D\x8A";
  const LineFirstBytes firsts = {'H', 'Z', 'Z'};
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % (round < 1500 ? 40 : 700), 'x');
    const unsigned line_end_odds = 2 + random() % 60;
    for (char& c : text) {
      c = random() % line_end_odds == 0 ? alphabet[random() % 4]
                                        : alphabet[4 + random() % (alphabet.size() - 4)];
    }
    // Lines begin at 0 and after each line end: start at one of them.
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (BeginsLine(text[i - 1], text[i])) {
        starts.push_back(i);
      }
    }
    const std::size_t from = starts[random() % starts.size()];
    const Wanted expected = FromTheLines(text, from, firsts);
    for (const auto& [name, search] : LineSearches()) {
      std::size_t lines = 0;
      const char* found = search(text.data() + from, text.data() + text.size(), firsts, lines);
      ASSERT_EQ(found - text.data(), static_cast<std::ptrdiff_t>(expected.at)) << name << " round " << round;
      ASSERT_EQ(lines, expected.lines_in_front) << name << " round " << round;
    }
  }
}

// Long stretches without a wanted line: the lines begun are summed in
// bytes, which must not wrap around (more than 255 steps, and lines of one
// byte each).
TEST(FindLineBeginningWith, CountsEveryLineOfALongStretch) {
  for (const std::string line_end : {"\r\n", "\n", "\r"}) {
    for (std::size_t line_length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{80}}) {
      std::string text;
      while (text.size() < 20000) {
        text += std::string(line_length, 'a') + line_end;
      }
      const std::size_t lines = text.size() / (line_length + line_end.size());
      const std::string with_wanted = text + "Host,999\r\n";
      for (const auto& [name, search] : LineSearches()) {
        SCOPED_TRACE(std::string(name) + ", line end " + std::to_string(line_end.size()) + ", length " +
                     std::to_string(line_length));
        std::size_t passed = 0;
        EXPECT_EQ(search(text.data(), text.data() + text.size(), {'H', 'Z', 'Z'}, passed),
                  text.data() + text.size());
        EXPECT_EQ(passed, lines - 1);  // the first line began at `from`; the end begins none
        passed = 0;
        EXPECT_EQ(
            search(with_wanted.data(), with_wanted.data() + with_wanted.size(), {'H', 'Z', 'Z'}, passed),
            with_wanted.data() + text.size());
        EXPECT_EQ(passed, lines - 1);
      }
    }
  }
}

}  // namespace
}  // namespace platform
