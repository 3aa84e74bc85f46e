// The stage clock: the Stage 1 Time and the Total Session Time, typed as HH.MM
// on the QueryForm, turned into the times of day at which Stage 1 and the
// session end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// Times of day as hour and minute; no date. Its fields keep the names the
// program's design gives them (so PascalCase, unlike other fields here): the
// stage clock, the end tests and the render speak of them by these names.
struct SessionClock {
  uint16_t StartHour = 0;
  uint16_t StartMinute = 0;
  uint16_t Stage1EndHour = 0;
  uint16_t Stage1EndMinute = 0;
  uint16_t SessionEndHour = 0;
  uint16_t SessionEndMinute = 0;
};

// What one HH.MM field yields.
struct StageDuration {
  int16_t Hours = 0;
  int16_t Minutes = 0;  // 0..99: the first two digits after the point
};

// Takes both times on the QueryForm, asking each until it is accepted, and
// fills `clock`. The time of day is read once, when the first is accepted.
void EnterStageTimes(Machine& m, SessionClock& clock);

// Splits a typed line into hours and minutes; nothing when it is refused.
std::optional<StageDuration> SplitHhMm(std::string_view line);

// Reads the time of day as the start and sets the Stage 1 end from it.
void SetStage1End(Machine& m, SessionClock& clock, int16_t Hours, int16_t Minutes);
// Sets the session end from the stored start.
void SetSessionEnd(SessionClock& clock, int16_t Hours, int16_t Minutes);

}  // namespace kalmir
