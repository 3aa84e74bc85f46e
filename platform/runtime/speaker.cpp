#include "platform/runtime/speaker.h"

namespace kalmir {

void Delay(Machine& m, uint16_t ms) {
  if (ms == 0) return;
  Present(m);
  // The wait ends a whole wait after the last one ended by the schedule, not
  // after the thread got here: the time taken since (drawing, a late wake)
  // is taken off this wait instead of added to the session.
  const uint64_t deadline = ScheduleNow(m) + uint64_t{ms} * 1000;
  m.backend.SleepUntil(deadline);
  m.schedule.at = deadline;
  // A window closed during the wait ends the program here, not after the
  // rest of a stage has rushed through waits that no longer wait.
  PumpInput(m);
}

void StartTone(Machine& m, uint16_t hz) {
  // The speaker's timer cannot be set below 19 Hz; such a value leaves the
  // speaker as it was.
  if (hz <= 18) return;
  m.backend.StartTone(hz, ScheduleNow(m));
}

void StopTone(Machine& m) {
  m.backend.StopTone(ScheduleNow(m));
}

TimeOfDay Now(Machine& m) {
  return m.backend.Now();
}

}  // namespace kalmir
