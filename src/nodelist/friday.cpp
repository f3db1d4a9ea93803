#include "nodelist/friday.h"

#include <array>

namespace nodelist {

namespace {

constexpr std::array<int, 12> kMonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days back from each day of the week (0 = Sunday) to the most recent Friday.
constexpr std::array<int, 7> kDaysSinceFriday = {2, 3, 4, 5, 6, 0, 1};

}  // namespace

std::int16_t DayOfYear(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  int number = day;
  // A month beyond December adds nothing more: the table has twelve.
  for (std::size_t m = 1; m < month && m <= kMonthLengths.size(); ++m) {
    number += kMonthLengths[m - 1];
    if (m == 2 && year % 4 == 0) {
      ++number;
    }
  }
  return static_cast<std::int16_t>(number);
}

void LastFridayDay(platform::Clock& clock, run::RunState& state) {
  platform::Date today = clock.Today();
  // The count stays within this year; a result of zero or less is a Friday
  // of the year before, which the nodelist search works out from date_year.
  state.today_day = DayOfYear(today.year, today.month, today.day);
  state.friday_day = state.today_day - kDaysSinceFriday[today.weekday % kDaysSinceFriday.size()];
  state.date_year = today.year;
}

}  // namespace nodelist
