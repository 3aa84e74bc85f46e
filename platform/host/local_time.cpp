/*
 * Reads the local time of day from the system clock, and derives a steady time of day from it: the
 * first reading is fixed as the start and then moved on by the boot clock that BootMicros reads.
 */
#include "platform/host/local_time.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace kalmir {

TimeOfDay LocalTimeOfDay() {
  const auto clock = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(clock);
  // The milliseconds past the whole second come from the same reading as `t` and become hundredths
  // below.
  const auto since_second = std::chrono::duration_cast<std::chrono::milliseconds>(
      clock.time_since_epoch() % std::chrono::seconds(1));
  std::tm local{};
  localtime_r(&t, &local);
  // A leap second reads as the second before it.
  return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(std::min(local.tm_sec, 59)),
          static_cast<uint16_t>(since_second.count() / 10)};
}

TimeOfDay ReadSteadyDay(SteadyDayClock& c, const TimeOfDay& local, uint64_t boot_micros) {
  constexpr uint64_t kDay = 24ull * 60 * 60 * 100;  // in hundredths
  // Only the first call uses `local`; every later call counts from the start saved here.
  if (!c.started) {
    c.started = true;
    c.start_hundredths =
        ((local.hour * 60ull + local.minute) * 60 + local.second) * 100 + local.hundredths;
    c.start_boot_micros = boot_micros;
  }
  // A boot reading earlier than the start counts as no time passed; microseconds over 10,000 give
  // hundredths.
  const uint64_t since =
      boot_micros > c.start_boot_micros ? (boot_micros - c.start_boot_micros) / 10'000 : 0;
  // Wraps past midnight: a start of 23:59:59.50 (8,639,950) plus one second (100) gives 50, read
  // as 00:00:00.50.
  const uint64_t t = (c.start_hundredths + since) % kDay;
  return {static_cast<uint16_t>(t / 360'000), static_cast<uint16_t>(t / 6'000 % 60),
          static_cast<uint16_t>(t / 100 % 60), static_cast<uint16_t>(t % 100)};
}

uint64_t BootMicros() {
  timespec t{};
#if defined(CLOCK_BOOTTIME)
  if (clock_gettime(CLOCK_BOOTTIME, &t) == 0) {
    return static_cast<uint64_t>(t.tv_sec) * 1'000'000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
  }
#endif
  // Falls back to CLOCK_MONOTONIC where the boot clock is absent or fails.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
}

}  // namespace kalmir
