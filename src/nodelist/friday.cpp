#include "nodelist/friday.h"

namespace nodelist {

std::int16_t DayOfYear(std::uint16_t, std::uint16_t, std::uint16_t day) { return static_cast<std::int16_t>(day); }
void LastFridayDay(driver::RunContext&) {}

}  // namespace nodelist
