/*
 * Checks the rules for issue names with tables of names and the results they must give. The rows
 * stand in groups, those that match and those that fail by one detail, so a failing row points to
 * the rule that changed. Today's day and year are plain numbers in the rows, which makes the
 * results independent of the real date.
 */
#include "nodelist/issue_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nodelist {
namespace {

TEST(SplitPath, CutsAfterTheLastSeparator) {
  struct Case {
    std::string path, directory, name;
  };
  // The separator stays with the directory, so directory and name joined give the path back. Both
  // separators count, also mixed, and a path that ends in one has an empty name.
  const Case cases[] = {
      {"NODELIST.099", "", "NODELIST.099"},
      {"nodes\\NODELIST.099", "nodes\\", "NODELIST.099"},
      {"C:\\FIDO\\NODES\\NODELIST.099", "C:\\FIDO\\NODES\\", "NODELIST.099"},
      {"nodes/\\NODELIST.099", "nodes/\\", "NODELIST.099"},
      {"/srv/fido/NODELIST.099", "/srv/fido/", "NODELIST.099"},
      {"\\NODELIST.099", "\\", "NODELIST.099"},
      {"nodes\\", "nodes\\", ""},
  };
  for (const Case& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(IsArchiveNameOf, ALetterTakesThePlaceOfTheFirstDigitOfTheDay) {
  struct Case {
    std::string name;
    std::string plain;
    bool archive;
  };
  // The letter may be any ASCII letter in either case, while the two digits after it must be
  // equal. The last two rows mark the shortest length: "352" is just long enough, "52" has no
  // place for a letter and a day.
  const Case cases[] = {
      {"NODELIST.Z52", "NODELIST.352", true},
      {"NODELIST.A52", "NODELIST.352", true},
      {"nodelist.l52", "NODELIST.352", true},
      {"NodeList.R52", "nodelist.352", true},
      {"NODELIST.Z05", "NODELIST.005", true},
      {"NL???.Z99", "NL???.099", true},
      // Not its archives: the digits of another day, a digit or another
      // character in the letter's place, another name, other lengths.
      {"NODELIST.Z53", "NODELIST.352", false},
      {"NODELIST.Z25", "NODELIST.352", false},
      {"NODELIST.352", "NODELIST.352", false},
      {"NODELIST.252", "NODELIST.352", false},
      {"NODELIST._52", "NODELIST.352", false},
      {std::string("NODELIST.") + '\xC4' + "52", "NODELIST.352", false},
      {"NODELIZT.Z52", "NODELIST.352", false},
      {"NODELIST.Z52.bak", "NODELIST.352", false},
      {"NODELIST.ZIP", "NODELIST.352", false},
      {"Z52", "352", true},
      {"52", "52", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsArchiveNameOf(c.name, c.plain), c.archive) << c.name << " of " << c.plain;
  }
}

TEST(DaysAgo, CountsBackAcrossTheYearsEnd) {
  struct Case {
    int day_number, today, year;
    std::optional<int> days_ago;
  };
  // Day 91 seen from day 104 gives 13, the last age that still counts as new. Day 105 has not come
  // yet in 1993, so it is taken from 1992: 104 + 366 - 105 = 365.
  const Case cases[] = {
      {104, 104, 1993, 0},
      {91, 104, 1993, 13},
      {1, 104, 1993, 103},
      // A day after today is the year before's: far too old for NEWEST.
      {105, 104, 1993, 365},
      // In January the days after today are those of the year before.
      {365, 3, 1994, 3},
      {360, 3, 1994, 8},
      {366, 3, 1994, std::nullopt},  // 1993 had 365 days
      {366, 4, 1993, 4},             // 1992 had 366
      {365, 4, 1993, 5},
      {0, 4, 1993, std::nullopt},
      {367, 4, 1993, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysAgo(c.day_number, c.today, c.year), c.days_ago)
        << c.day_number << " on day " << c.today << " of " << c.year;
  }
}

TEST(MatchDatedName, TakesTheQuestionMarksForADayOfTheLast14Days) {
  struct Case {
    std::string name;
    std::string pattern;
    int today, year;
    ArchivedNames archived;
    std::optional<int> day_number;  // nothing: no match
    bool archive = false;
    std::string plain_name = {};
  };
  constexpr auto kPlain = ArchivedNames::kLeftOut;
  constexpr auto kBoth = ArchivedNames::kIncluded;
  // On day 104 the window runs from 104 down to 91, so 090 is one day too old. On day 3 of 1994 it
  // runs from 3 to 1 and then from 365 to 355, since 3 + 365 - 355 = 13; 354 falls outside. Z90
  // and Z05 fail because no day from 91 to 104 ends in those digits.
  const Case cases[] = {
      {"Z2DAILY.103", "Z2DAILY.???", 104, 1993, kPlain, 103, false, "Z2DAILY.103"},
      {"z2daily.091", "Z2DAILY.???", 104, 1993, kPlain, 91, false, "z2daily.091"},
      {"NODELIST.104", "NODELIST.???", 104, 1993, kPlain, 104, false, "NODELIST.104"},
      {"NL103.TXT", "NL???.TXT", 104, 1993, kPlain, 103, false, "NL103.TXT"},
      // Too old, not yet come, not a day number, not the pattern.
      {"Z2DAILY.090", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z2DAILY.105", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z2DAILY.000", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z2DAILY.1O3", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z2DAILY.0103", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z1DAILY.103", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"Z2DAILY.103", "Z2DAILY", 104, 1993, kPlain, std::nullopt},
      // Across the year's end.
      {"Z2DAILY.364", "Z2DAILY.???", 3, 1994, kPlain, 364, false, "Z2DAILY.364"},
      {"Z2DAILY.355", "Z2DAILY.???", 3, 1994, kPlain, 355},
      {"Z2DAILY.354", "Z2DAILY.???", 3, 1994, kPlain, std::nullopt},
      {"Z2DAILY.366", "Z2DAILY.???", 3, 1994, kPlain, std::nullopt},
      {"Z2DAILY.366", "Z2DAILY.???", 3, 1993, kPlain, 366},
      // Archives: a letter and the last two digits, only when asked for.
      {"Z2DAILY.Z03", "Z2DAILY.???", 104, 1993, kBoth, 103, true, "Z2DAILY.103"},
      {"Z2DAILY.Z03", "Z2DAILY.???", 104, 1993, kPlain, std::nullopt},
      {"z2daily.a95", "Z2DAILY.???", 104, 1993, kBoth, 95, true, "z2daily.095"},
      {"Z2DAILY.Z90", "Z2DAILY.???", 104, 1993, kBoth, std::nullopt},
      {"Z2DAILY.Z05", "Z2DAILY.???", 104, 1993, kBoth, std::nullopt},
      {"Z2DAILY.Z60", "Z2DAILY.???", 3, 1994, kBoth, 360, true, "Z2DAILY.360"},
      {"Z2DAILY.Z02", "Z2DAILY.???", 3, 1994, kBoth, 2, true, "Z2DAILY.002"},
      {"Z2DAILY.Z66", "Z2DAILY.???", 4, 1993, kBoth, 366, true, "Z2DAILY.366"},
      {"Z2DAILY._03", "Z2DAILY.???", 104, 1993, kBoth, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " for " + c.pattern + " on day " + std::to_string(c.today) + " of " +
                 std::to_string(c.year));
    std::optional<DatedName> dated = MatchDatedName(c.name, c.pattern, c.today, c.year, c.archived);
    // ASSERT ends the test here when only one side holds a value; with EXPECT the lines below
    // would dereference an empty optional.
    ASSERT_EQ(dated.has_value(), c.day_number.has_value());
    if (!dated) {
      continue;
    }
    EXPECT_EQ(dated->day_number, *c.day_number);
    // The expected age comes from DaysAgo itself, so this line checks that the two functions
    // agree; the DaysAgo table above checks the numbers.
    EXPECT_EQ(dated->days_ago, *DaysAgo(*c.day_number, c.today, c.year));
    EXPECT_EQ(dated->archive, c.archive);
    // An empty plain_name in a row means that it is not compared, as in the row for Z2DAILY.355.
    if (!c.plain_name.empty()) {
      EXPECT_EQ(dated->plain_name, c.plain_name);
    }
  }
}

}  // namespace
}  // namespace nodelist
