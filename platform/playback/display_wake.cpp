/*
 * Finds the earliest of the display thread's reasons to wake, with refresh-bound ones moved onto
 * the refresh grid.
 */
#include "platform/playback/display_wake.h"

#include <algorithm>

#include "platform/playback/text_renderer.h"

namespace kalmir {

uint64_t NextDisplayWake(const DisplayWakeState& s) {
  const uint64_t period = s.refresh_micros;
  const uint64_t next_refresh = (s.now / period + 1) * period;
  uint64_t wake = s.next_event_look;
  if (s.present_waiting) wake = std::min(wake, next_refresh);
  if (s.next_due != kNothingDue) {
    const uint64_t due_refresh = (s.next_due + period - 1) / period * period;
    // A due time already past still waits for the next refresh, never an earlier one.
    wake = std::min(wake, std::max(next_refresh, due_refresh));
  }
  if (s.blinking) wake = std::min(wake, (s.now / kCursorBlinkMicros + 1) * kCursorBlinkMicros);
  return wake;
}

}  // namespace kalmir
