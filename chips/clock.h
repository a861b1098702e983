// What the two cartridge clocks (S-RTC and the SPC7110's) share: how they split the host time
// elapsed since their last look, and the length of a month (every fourth year is a leap year, as
// the chips count).
#pragma once

#include "core/port.h"

inline int32 MrvClockDaysIn(int32 month, int32 year) {
  switch (month) {
    case 2: return year % 4 == 0 ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

struct MrvClockStep {
  int64 days, hours, minutes, seconds;
};

// Whole days first (only from one second past a day on), then hours, minutes and seconds of what
// is left, each as the chips add them.
inline MrvClockStep MrvClockSplit(int64 elapsed) {
  MrvClockStep s{0, 0, 0, 0};
  if (elapsed >= 86401) {
    s.days = elapsed / 86400;
    elapsed %= 86400;
  }
  const int64 r = elapsed <= 3600 ? elapsed : elapsed % 3600;
  s.seconds = r <= 60 ? r : r % 60;
  s.minutes = r <= 60 ? 0 : r / 60;
  s.hours = elapsed <= 3600 ? 0 : elapsed / 3600;
  return s;
}
