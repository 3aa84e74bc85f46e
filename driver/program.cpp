#include "driver/program.h"

#include <algorithm>

#include "driver/builtin_graphics.h"
#include "driver/text_mode.h"
#include "platform/runtime/console.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/speaker.h"
#include "stages/interim.h"
#include "stages/phrase_display.h"
#include "stages/terminate.h"

namespace kalmir {

namespace {

// With no phrase to show (a damaged template), a Stage 2 pass is empty and
// the loop would only poll the clock and the keyboard; this wait between
// those polls keeps it from spinning a processor core for the rest of the
// session. It does not change when the stage ends.
constexpr uint16_t kEmptyPassMs = 100;

}  // namespace

bool EndTimePassed(const TimeOfDay& now, uint16_t end_hour, uint16_t end_minute) {
  return now.hour == end_hour && now.minute > end_minute;
}

void AdjustAfterCycle(SessionRunState& run) {
  if (run.StepDelay < 20) run.StepDelay = Wrap16(run.StepDelay + 3);
  run.ToneHz = Wrap16(run.ToneHz > 200 ? run.ToneHz - 10 : run.ToneHz - 2);
}

void RunStage1(Machine& m, SessionRunState& run, const SessionClock& clock) {
  while (!KeyPressed(m)) {
    InductionCycle(m, run);
    AdjustAfterCycle(run);
    if (EndTimePassed(Now(m), clock.Stage1EndHour, clock.Stage1EndMinute)) return;
  }
}

void RunStage2(Machine& m, const SessionTemplate& session, const SessionClock& clock) {
  // A count above the ten slots can only come from a damaged template; it is
  // cut to the slots there are.
  const int count = std::min<int>(session.PhraseCount, kPhraseSlots);
  for (;;) {
    for (int i = 0; i < count; ++i) ShowPhrase(m, session.Phrases[i].text());
    if (count < 1) Delay(m, kEmptyPassMs);
    const TimeOfDay now = Now(m);
    if (KeyPressed(m)) return;
    if (EndTimePassed(now, clock.SessionEndHour, clock.SessionEndMinute)) return;
  }
}

int RunGraphicsStages(Machine& m, const SessionTemplate& session, const SessionClock& clock) {
  Graphics& g = m.graphics;
  RegisterBuiltinGraphics(m);
  OpenSurface(m);
  if (GraphicsResult(g) != kGraphicsOk) return kExitNoGraphics;

  // Centred both ways holds for every text of the four stages; Triplex size 2
  // is the style of the Stage 1 words.
  SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
  SetLettering(g, {kTriplexFont, 2});

  SessionRunState run;  // empty LastWord, StepDelay 0, ToneHz 1100
  RunStage1(m, run, clock);
  InterimStage(m);
  RunStage2(m, session, clock);
  SetLettering(g, {kTriplexFont, 4});  // the Terminate lines
  TerminateStage(m);
  CloseSurface(m);

  // The graphics stages only saw a Ctrl-Break as a waiting key; it is acted
  // on now, back in text mode, and makes the exit code 255.
  BreakCheck(m);
  return kExitDone;
}

int RunProgram(Backend& backend) {
  Machine m(backend);
  try {
    SessionTemplate session;
    SessionClock clock;
    TemplateStore store;
    RunTextMode(m, session, clock, store);
    return RunGraphicsStages(m, session, clock);
  } catch (const EarlyExit& exit) {
    return exit.exit_code;
  }
}

}  // namespace kalmir
