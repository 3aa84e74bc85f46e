// Waits, the speaker and the time of day.
#pragma once

#include <cstdint>

#include "platform/runtime/machine.h"

namespace kalmir {

// Waits n milliseconds by the schedule (see Schedule); 0 returns at once.
// The screen is shown first if it changed. A window closed meanwhile throws
// EarlyExit when the wait ends.
void Delay(Machine& m, uint16_t ms);

// Starts a tone of hz; a value of 18 or less leaves the speaker as it was.
void StartTone(Machine& m, uint16_t hz);
void StopTone(Machine& m);

TimeOfDay Now(Machine& m);

}  // namespace kalmir
