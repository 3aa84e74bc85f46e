#include "driver/text_mode.h"

#include <string_view>

#include "platform/console.h"
#include "platform/speaker.h"

namespace kalmir {

namespace {

// STAND-IN until the text pages, the QueryDialogue and EnterStageTimes are
// in: a fixed template and stage times counted from now, so the graphics half
// can be run and looked at. The text-mode work replaces everything marked
// below.
constexpr std::string_view kStandInPhrases[] = {
    "I am calm and relaxed",
    "I sleep well every night",
    "I remember what I read",
};
constexpr int kStandInStage1Minutes = 2;
constexpr int kStandInSessionMinutes = 4;

void SetPhrase(PhraseSlot& slot, std::string_view text) {
  slot.length = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size() && i < slot.chars.size(); ++i) {
    slot.chars[i] = static_cast<uint8_t>(text[i]);
  }
}

// Hour and minute `minutes` after (hour, minute), wrapping past midnight.
void AddMinutes(uint16_t hour, uint16_t minute, int minutes, uint16_t& end_hour,
                uint16_t& end_minute) {
  const int total = (hour * 60 + minute + minutes) % (24 * 60);
  end_hour = static_cast<uint16_t>(total / 60);
  end_minute = static_cast<uint16_t>(total % 60);
}

}  // namespace

void RunTextMode(Machine& m, SessionTemplate& session, SessionClock& clock) {
  GotoXY(m, 80, 25);
  m.break_check = true;

  // --- STAND-IN: replaced by the pages, QueryDialogue and EnterStageTimes. ---
  session = SessionTemplate{};
  for (std::string_view phrase : kStandInPhrases) {
    SetPhrase(session.Phrases[session.PhraseCount], phrase);
    ++session.PhraseCount;
  }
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
