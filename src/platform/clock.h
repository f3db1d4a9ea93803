#pragma once

#include <cstdint>

namespace platform {

// A calendar date as the system clock gives it.
struct Date {
  std::uint16_t year = 1980;  // in full, such as 1993
  std::uint16_t month = 1;    // 1 to 12
  std::uint16_t day = 1;      // 1 to 31
  std::uint16_t weekday = 2;  // 0 = Sunday to 6 = Saturday
};

// The source of today's date.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() = 0;
};

// The local date of the system clock, through the C library.
class SystemClock : public Clock {
 public:
  Date Today() override;
};

// A clock that always gives the same date, for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date Today() override { return date_; }

 private:
  Date date_;
};

}  // namespace platform
