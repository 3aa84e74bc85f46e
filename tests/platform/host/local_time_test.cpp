#include "platform/host/local_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalmir {
namespace {

constexpr uint64_t kSecond = 1'000'000;

std::vector<int> Hms(const TimeOfDay& t) {
  return {t.hour, t.minute, t.second, t.hundredths};
}

// After the first reading, the steady time of day moves with the boot clock
// alone, whatever the system clock does meanwhile: the spring's missing hour
// (02:00 is 03:00), the autumn's repeated one, a step of the clock either
// way, a suspended laptop (the boot clock counts the hour it slept).
TEST(SteadyDay, MovesWithTheBootClockWhateverTheLocalTimeDoes) {
  struct Reading {
    TimeOfDay local;     // what the system clock says
    uint64_t boot;       // the boot clock
    TimeOfDay expected;  // the steady time of day
  };
  struct Case {
    const char* name;
    std::vector<Reading> readings;
  };
  for (const Case& c : std::vector<Case>{
           {"spring night: 01:59:11, then the clock jumps an hour ahead",
            {{{1, 59, 11, 0}, 100 * kSecond, {1, 59, 11, 0}},
             {{3, 0, 0, 0}, 149 * kSecond, {2, 0, 0, 0}},
             {{3, 1, 0, 0}, 209 * kSecond, {2, 1, 0, 0}},
             {{3, 2, 0, 50}, 269 * kSecond + 500'000, {2, 2, 0, 50}}}},
           {"autumn night: 02:59 comes twice",
            {{{2, 58, 0, 0}, 0, {2, 58, 0, 0}}, {{2, 0, 30, 0}, 150 * kSecond, {3, 0, 30, 0}}}},
           {"a step of the clock back by ten minutes",
            {{{12, 0, 0, 0}, 5 * kSecond, {12, 0, 0, 0}},
             {{11, 50, 1, 0}, 6 * kSecond, {12, 0, 1, 0}}}},
           {"a step forward by a minute",
            {{{12, 0, 0, 0}, 0, {12, 0, 0, 0}}, {{12, 1, 1, 0}, kSecond, {12, 0, 1, 0}}}},
           {"an hour suspended",
            {{{22, 30, 0, 0}, 0, {22, 30, 0, 0}},
             {{23, 30, 0, 0}, 3600 * kSecond, {23, 30, 0, 0}}}},
           {"past midnight",
            {{{23, 59, 59, 90}, 0, {23, 59, 59, 90}}, {{0, 0, 0, 20}, 300'000, {0, 0, 0, 20}}}},
       }) {
    SteadyDayClock clock;
    for (const Reading& r : c.readings) {
      EXPECT_EQ(Hms(ReadSteadyDay(clock, r.local, r.boot)), Hms(r.expected)) << c.name;
    }
  }
}

TEST(SteadyDay, TheBootClockCountsOnAndStartsAtTheLocalTime) {
  const uint64_t a = BootMicros();
  const uint64_t b = BootMicros();
  EXPECT_GE(b, a);
  SteadyDayClock clock;
  const TimeOfDay local = LocalTimeOfDay();
  EXPECT_EQ(Hms(ReadSteadyDay(clock, local, BootMicros())), Hms(local));
}

}  // namespace
}  // namespace kalmir
