// The machine's local time of day.
#pragma once

#include <cstdint>

#include "platform/backend.h"

namespace kalmir {

// The local time of day as the system clock has it now.
TimeOfDay LocalTimeOfDay();

// A time of day that never jumps: the local time at the first reading, then
// moved on by a clock that counts every second since, the ones spent
// suspended included, and is never set (on Linux CLOCK_BOOTTIME). A session's
// end times are counted from its start: a change of the system clock (the
// spring's missing hour, the autumn's hour twice, an NTP step, a user)
// neither skips nor repeats them, and a laptop suspended for an hour finds
// that hour passed.
struct SteadyDayClock {
  bool started = false;
  uint64_t start_hundredths = 0;  // the local time of day at the first reading
  uint64_t start_boot_micros = 0;
};

// The steady time of day, given the local time and the boot clock now.
TimeOfDay ReadSteadyDay(SteadyDayClock& c, const TimeOfDay& local, uint64_t boot_micros);

// Microseconds on the clock that counts suspended time and is never set.
uint64_t BootMicros();

}  // namespace kalmir
