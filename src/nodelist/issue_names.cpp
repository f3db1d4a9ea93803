/*
 * Reads the day out of nodelist file names and works out how old it is. MatchDatedName compares
 * the text around the placeholder, turns three digits or an archive's letter and two digits into a
 * day number, and lets DaysAgo date it and refuse what is too old. Nothing is kept between calls:
 * the caller passes today's day and year.
 */
#include "nodelist/issue_names.h"

#include <cstdio>

#include "platform/ascii.h"

namespace nodelist {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The same leap year rule as DayOfYear; if the two differed, ages counted across the year's end
// would be a day out.
int DaysInYear(int year) { return year % 4 == 0 ? 366 : 365; }

constexpr std::string_view kDayPlaceholder = "???";

}  // namespace

PathParts SplitPath(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) {
    return {"", std::string(path)};
  }
  return {std::string(path.substr(0, last + 1)), std::string(path.substr(last + 1))};
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

std::string DayNumberText(int day_number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", day_number);
  return text;
}

// The length check comes first because size() - 3 would wrap round for a shorter name.
bool IsArchiveNameOf(std::string_view name, std::string_view plain) {
  if (plain.size() < 3 || name.size() != plain.size()) {
    return false;
  }
  // For NODELIST.352 this is 9, the place of the "3". The "52" after it must match exactly.
  const std::size_t letter = plain.size() - 3;
  return IsAsciiLetter(name[letter]) &&
         SameNameIgnoringCase(name.substr(0, letter), plain.substr(0, letter)) &&
         name.substr(letter + 1) == plain.substr(letter + 1);
}

std::optional<int> DaysAgo(int day_number, int today, int year) {
  if (day_number < 1) {
    return std::nullopt;
  }
  if (day_number <= today) {
    return today - day_number;
  }
  // A day later than today can only be last year's: on day 5 of 1993, day 360 is 5 + 366 - 360 =
  // 11 days ago.
  if (day_number <= DaysInYear(year - 1)) {
    return today + DaysInYear(year - 1) - day_number;
  }
  return std::nullopt;
}

std::optional<DatedName> MatchDatedName(std::string_view name, std::string_view pattern, int today, int year,
                                        ArchivedNames archived) {
  const std::size_t at = pattern.find(kDayPlaceholder);
  if (at == std::string_view::npos || name.size() != pattern.size()) {
    return std::nullopt;
  }
  // Equal lengths keep this offset, and the three characters before it, inside the name as well.
  const std::size_t after = at + kDayPlaceholder.size();
  if (!SameNameIgnoringCase(name.substr(0, at), pattern.substr(0, at)) ||
      !SameNameIgnoringCase(name.substr(after), pattern.substr(after))) {
    return std::nullopt;
  }
  const std::string_view number = name.substr(at, kDayPlaceholder.size());
  if (!IsDigit(number[1]) || !IsDigit(number[2])) {
    return std::nullopt;
  }
  const int last_two = (number[1] - '0') * 10 + (number[2] - '0');
  DatedName dated;
  if (IsDigit(number[0])) {
    dated.day_number = (number[0] - '0') * 100 + last_two;
  } else if (IsAsciiLetter(number[0]) && archived == ArchivedNames::kIncluded) {
    // Fewer than 100 days back, and across the year's end too, no two days
    // end in the same two digits: the youngest that does is the one.
    dated.archive = true;
    // On day 5 of 1993, "Z58" is found at back = 13: 5 - 13 + 366 = 358. Without a match
    // day_number stays 0, which DaysAgo refuses.
    for (int back = 0; back < kNewestDays; ++back) {
      int day = today - back;
      if (day < 1) {
        day += DaysInYear(year - 1);
      }
      if (day % 100 == last_two) {
        dated.day_number = day;
        break;
      }
    }
  } else {
    return std::nullopt;
  }
  std::optional<int> age = DaysAgo(dated.day_number, today, year);
  if (!age || *age >= kNewestDays) {
    return std::nullopt;
  }
  dated.days_ago = *age;
  // Built from the name, not the pattern, so it keeps the case found: nodelist.z58 gives
  // nodelist.358.
  dated.plain_name =
      std::string(name.substr(0, at)) + DayNumberText(dated.day_number) + std::string(name.substr(after));
  return dated;
}

}  // namespace nodelist
