/*
 * Converts the C library's local time into a Date, shifting years counted from 1900 and months
 * counted from 0.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

Date SystemClock::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_wday)};
}

}  // namespace platform
