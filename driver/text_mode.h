// The text half of a session: the two information pages, the Query stage and
// the entry of the stage times, which fill the Session Template and the
// session clock for the graphics stages.
#pragma once

#include "driver/stage_clock.h"
#include "platform/runtime/machine.h"
#include "types/session_template.h"
#include "store/template_file.h"

namespace kalmir {

// Runs everything before the graphics surface opens: the cursor to column 80,
// row 25, BreakCheck on, the WelcomePage and AdvicePage each until Enter, the
// QueryDialogue that fills `session` (with the program's template store), and
// EnterStageTimes that fills `clock`.
// A Ctrl-Break acted on here leaves with EarlyExit{255}.
void RunTextMode(Machine& m, SessionTemplate& session, SessionClock& clock, TemplateStore& store);

}  // namespace kalmir
