// When a display thread that presents at refreshes is to wake next.
//
// Refreshes lie on a grid of the monotonic clock, one every refresh_micros.
// The thread presents at most once a refresh, and only when something is due
// or drawn and not yet pushed, so between refreshes it sleeps: until the next
// look at the window's events, the next refresh if a present is waiting, the
// refresh at or after the next picture's due time, and the cursor's next blink.
#pragma once

#include <cstdint>

namespace kalmir {

// The timeline holds no picture not yet applied.
inline constexpr uint64_t kNothingDue = UINT64_MAX;

// What the display thread knows at the end of one pass.
struct DisplayWakeState {
  uint64_t now = 0;                 // the moment the pass began
  uint64_t refresh_micros = 1;      // one refresh of the display, more than 0
  uint64_t next_event_look = 0;     // when the window's events are to be looked at next
  bool present_waiting = false;     // something changed, but this refresh has had its present
  uint64_t next_due = kNothingDue;  // when the next picture of the timeline is due
  bool blinking = false;            // the text screen is shown: its cursor blinks
};

// The moment to wake at. A picture due before the next refresh waits for it:
// the current refresh has had its present or found nothing due.
uint64_t NextDisplayWake(const DisplayWakeState& s);

}  // namespace kalmir
