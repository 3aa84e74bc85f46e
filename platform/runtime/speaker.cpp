#include "platform/runtime/speaker.h"

#include <algorithm>

namespace kalmir {

namespace {
// A wait never owes more than this to the next one, so that a stall (the
// machine suspended, say) does not cut the following waits short.
constexpr uint64_t kMaxOwedMicros = 20'000;
}  // namespace

void Delay(Machine& m, uint16_t ms) {
  if (ms == 0) return;
  Present(m);
  const uint64_t start = m.backend.MonotonicMicros();
  const uint64_t wanted = uint64_t{ms} * 1000;
  // Take the lateness of the previous wait off this one: sleeps wake a little
  // late, and a Stage 1 cycle has thousands of short waits.
  const uint64_t owed = std::min(m.wait_clock.owed_micros, wanted);
  const uint64_t deadline = start + wanted - owed;
  m.wait_clock.owed_micros -= owed;
  m.backend.SleepUntil(deadline);
  const uint64_t woke = m.backend.MonotonicMicros();
  if (woke > deadline) {
    m.wait_clock.owed_micros = std::min(m.wait_clock.owed_micros + (woke - deadline), kMaxOwedMicros);
  }
  // A window closed during the wait ends the program here, not after the
  // rest of a stage has rushed through waits that no longer wait.
  PumpInput(m);
}

void StartTone(Machine& m, uint16_t hz) {
  // The speaker's timer cannot be set below 19 Hz; such a value leaves the
  // speaker as it was.
  if (hz <= 18) return;
  m.backend.StartTone(hz);
}

void StopTone(Machine& m) { m.backend.StopTone(); }

TimeOfDay Now(Machine& m) { return m.backend.Now(); }

}  // namespace kalmir
