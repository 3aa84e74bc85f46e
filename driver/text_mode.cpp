#include "driver/text_mode.h"

#include "platform/console.h"
#include "platform/speaker.h"
#include "query/query_dialogue.h"

namespace kalmir {

namespace {

// STAND-IN until the text pages and EnterStageTimes are in: stage times
// counted from now, so the graphics half can be run and looked at. The
// text-mode work replaces everything marked below.
constexpr int kStandInStage1Minutes = 2;
constexpr int kStandInSessionMinutes = 4;

// Hour and minute `minutes` after (hour, minute), wrapping past midnight.
void AddMinutes(uint16_t hour, uint16_t minute, int minutes, uint16_t& end_hour,
                uint16_t& end_minute) {
  const int total = (hour * 60 + minute + minutes) % (24 * 60);
  end_hour = static_cast<uint16_t>(total / 60);
  end_minute = static_cast<uint16_t>(total % 60);
}

}  // namespace

void RunTextMode(Machine& m, SessionTemplate& session, SessionClock& clock, TemplateStore& store) {
  GotoXY(m, 80, 25);
  m.break_check = true;

  // --- STAND-IN: the pages go here. ---

  QueryDialogue(m, session, store);

  // --- STAND-IN: replaced by EnterStageTimes. ---
  const TimeOfDay now = GetTime(m);
  clock.StartHour = now.hour;
  clock.StartMinute = now.minute;
  AddMinutes(now.hour, now.minute, kStandInStage1Minutes, clock.Stage1EndHour,
             clock.Stage1EndMinute);
  AddMinutes(now.hour, now.minute, kStandInSessionMinutes, clock.SessionEndHour,
             clock.SessionEndMinute);
  // --- end of STAND-IN ---
}

}  // namespace kalmir
