#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "run/run_state.h"

namespace nodelist {

// The day of the year (1 = 1 January). Every year divisible by 4 is a leap
// year.
std::int16_t DayOfYear(std::uint16_t year, std::uint16_t month, std::uint16_t day);
// Sets friday_day (and date_year, today_day) from today's date.
void LastFridayDay(platform::Clock& clock, run::RunState& state);

}  // namespace nodelist
