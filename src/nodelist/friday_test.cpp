/*
 * Checks the day count and the step back to Friday against tables of dates with their expected
 * results. The second table needs a clock, so each row builds its own MemoryRun from its date and
 * reads the outcome from that run's state; nothing carries over from row to row.
 */
#include "nodelist/friday.h"

#include <gtest/gtest.h>

#include "memory_run.h"

namespace nodelist {
namespace {

TEST(DayOfYear, CountsTheMonthsBefore) {
  struct Case {
    std::uint16_t year, month, day;
    int expected;
  };
  // The dates sit mostly at the edges where the leap day counts or not: 1 March 1992 is 31 + 28 +
  // 1 + 1 = 61, the same date in 1993 is 60.
  const Case cases[] = {
      {1993, 1, 1, 1},
      {1992, 1, 1, 1},
      {1992, 3, 1, 61},
      {1993, 3, 1, 60},
      {1993, 4, 14, 104},
      {1992, 12, 31, 366},
      {1993, 12, 31, 365},
      {1993, 2, 28, 59},
      {1992, 2, 29, 60},
      {1993, 7, 3, 184},
      {1993, 11, 30, 334},
      {1993, 9, 1, 244},
      // Every year divisible by 4 is a leap year, century years included.
      {1900, 3, 1, 61},
      {2000, 3, 1, 61},
      {2100, 12, 31, 366},
      {1999, 12, 31, 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.expected);
  }
}

TEST(LastFridayDay, GoesBackToTheMostRecentFriday) {
  struct Case {
    platform::Date today;
    int friday_day;
  };
  // The last number of a date is its weekday, 0 for Sunday. Wednesday 1 January 1997 lies five
  // days after a Friday, so 1 - 5 gives -4.
  const Case cases[] = {
      // A week of April 1993: Friday 9 April is day 99, Friday 16 April 106.
      {{1993, 4, 11, 0}, 99},
      {{1993, 4, 12, 1}, 99},
      {{1993, 4, 13, 2}, 99},
      {{1993, 4, 14, 3}, 99},
      {{1993, 4, 15, 4}, 99},
      {{1993, 4, 16, 5}, 106},
      {{1993, 4, 17, 6}, 106},
      {{1993, 2, 10, 3}, 36},
      {{1993, 12, 31, 5}, 365},
      {{1992, 3, 1, 0}, 59},
      {{1993, 3, 1, 1}, 57},
      // Before the year's first Friday the count leaves the year.
      {{1994, 1, 3, 1}, 0},
      {{1994, 1, 1, 6}, 0},
      {{1997, 1, 1, 3}, -4},
      {{1994, 1, 7, 5}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.today.year << "-" << c.today.month << "-" << c.today.day);
    testing_support::MemoryRun memory(c.today);
    LastFridayDay(memory.clock, memory.state);
    EXPECT_EQ(memory.state.friday_day, c.friday_day);
    EXPECT_EQ(memory.state.date_year, c.today.year);
    EXPECT_EQ(memory.terminal.text(), "");
  }
}

}  // namespace
}  // namespace nodelist
