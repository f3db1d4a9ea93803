#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nodelist {

// The rules by which names of nodelist files are told apart: a weekly issue
// and its archives, and the lists of the last days that NEWEST looks among.
// Names are compared ignoring the case of ASCII letters, as the disk finds
// them.

// How many days NEWEST looks back: today and the 13 days before it, the age
// of the oldest issue that the weekly search can find.
inline constexpr int kNewestDays = 14;

// A DOS path cut after its last "\" or "/": the directory, ending in that
// separator (empty for the current directory), and the file's name.
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts SplitPath(std::string_view path);

// True when the names are equal but for the case of ASCII letters
// (platform::EqualIgnoringAsciiCase).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// A day of the year as issue names write it: three digits, zero-filled.
std::string DayNumberText(int day_number);

// True when `name` is an archive of the issue `plain`, whose name ends in
// its three-digit day number: the same name with the first of those digits
// given way to a letter, as the weekly archives are named (NODELIST.Z52,
// NODELIST.a52 for NODELIST.352).
bool IsArchiveNameOf(std::string_view name, std::string_view plain);

// How many days before today (day `today` of `year`) day `day_number` lies:
// a day of this year up to today, else of the year before, which has 366
// days when it is divisible by 4. Nothing for a number that is neither.
std::optional<int> DaysAgo(int day_number, int today, int year);

// Whether archives count among the names NEWEST looks at.
enum class ArchivedNames {
  kLeftOut,
  kIncluded,
};

// A name of the last kNewestDays days that a pattern with "???" matches.
struct DatedName {
  int day_number = 0;      // the day of the year it is of
  int days_ago = 0;        // how old it is
  bool archive = false;    // named as an archive: a letter and two digits
  std::string plain_name;  // the name of the list itself for that day
};

// Matches `name` against `pattern`, whose first "???" stands for a day
// number and whose other characters stand for themselves (ASCII case
// ignored): the "???" is three digits, a day of the last kNewestDays days
// (NODELIST.358, Z2DAILY.358), or, with `archived` kIncluded, a letter and
// the day's last two digits (NODELIST.Z58), which name only one day of so
// few. Nothing when the name does not match, or is of another day.
std::optional<DatedName> MatchDatedName(std::string_view name, std::string_view pattern, int today, int year,
                                        ArchivedNames archived);

}  // namespace nodelist
