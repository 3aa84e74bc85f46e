// The program's whole flow of control: the text half (pages, Query stage, stage
// times), then the graphics half (Stage 1, Interim, Stage 2, Terminate), and
// the exit code.
#pragma once

#include <cstdint>

#include "driver/exit_codes.h"
#include "driver/stage_clock.h"
#include "platform/backend.h"
#include "platform/runtime/machine.h"
#include "stages/induction.h"
#include "types/session_template.h"

namespace kalmir {

// The end test of both timed stages: the end time (hour, minute) has passed
// when `now` is in that very hour and past that minute. Equal is not enough,
// and another hour never passes, so an end minute of 59 never does.
bool EndTimePassed(const TimeOfDay& now, uint16_t end_hour, uint16_t end_minute);

// What the driver changes between two Stage 1 cycles: StepDelay grows by 3
// while below 20 (0, 3, ... 18, 21), ToneHz falls by 10 while above 200, else
// by 2, wrapping at 16 bits.
void AdjustAfterCycle(SessionRunState& run);

// Stage 1: induction cycles until a key is waiting (looked at, never read) or
// the Stage 1 end time has passed. A key already waiting means no cycle.
void RunStage1(Machine& m, SessionRunState& run, const SessionClock& clock);

// Stage 2: passes over the phrases 1 to PhraseCount (at most the ten slots)
// until, after a pass, a key is waiting or the session end time has passed.
void RunStage2(Machine& m, const SessionTemplate& session, const SessionClock& clock);

// The graphics half, from registering the built-in drivers and fonts to closing
// the surface. Returns the exit code: 0, or 1 when the surface cannot be
// opened. A Ctrl-Break seen in the graphics stages is acted on after the
// surface is closed, by leaving with EarlyExit{255}.
int RunGraphicsStages(Machine& m, const SessionTemplate& session, const SessionClock& clock);

// The whole program on `backend`; returns the exit code.
int RunProgram(Backend& backend);

}  // namespace kalmir
