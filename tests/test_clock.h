#pragma once

// A fixed local time for the clocks that formats and settings take from a source.

#include <ctime>

namespace qor::test {

// Month and day from 1, as written.
inline std::tm LocalTimeOf(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  std::tm t{};
  t.tm_year = Year - 1900;
  t.tm_mon = Month - 1;
  t.tm_mday = Day;
  t.tm_hour = Hour;
  t.tm_min = Minute;
  t.tm_sec = Second;
  return t;
}

}  // namespace qor::test
