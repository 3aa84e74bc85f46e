#include "platform/playback/display_wake.h"

#include <gtest/gtest.h>

#include "platform/playback/text_renderer.h"

namespace kalmir {
namespace {

// A refresh of 10 000 us, so refreshes lie at multiples of it; the pass runs
// at 1 003 500 us, 3 500 us into the refresh that began at 1 000 000 us. A
// blink of the cursor is due at 1 028 574 (nine blink periods), after the
// next refresh and before the usual next look at the events.
constexpr uint64_t kRefresh = 10'000;
constexpr uint64_t kNow = 1'003'500;
constexpr uint64_t kNextRefresh = 1'010'000;
constexpr uint64_t kNextBlink = 9 * kCursorBlinkMicros;
static_assert(kNextBlink > kNow && kNextBlink - kCursorBlinkMicros <= kNow);

struct WakeCase {
  const char* name;
  uint64_t next_event_look;
  bool present_waiting;
  uint64_t next_due;
  bool blinking;
  uint64_t wake;
};

TEST(NextDisplayWake, WakesAtTheEarliestThingThatNeedsIt) {
  const WakeCase cases[] = {
      {"idle graphics: the next look at the events", 1'025'000, false, kNothingDue, false,
       1'025'000},
      {"a present waiting: the next refresh", 1'025'000, true, kNothingDue, false, kNextRefresh},
      {"a look at the events before the waiting present", 1'006'000, true, kNothingDue, false,
       1'006'000},
      // A picture is shown at a refresh, never between two: one due in the
      // middle of a refresh waits for the one after its time.
      {"a picture due mid-refresh: the refresh after it", 1'100'000, false, 1'013'200, false,
       1'020'000},
      {"a picture due on a refresh: that refresh", 1'100'000, false, 1'020'000, false, 1'020'000},
      {"a picture due one past a refresh: the next", 1'100'000, false, 1'020'001, false, 1'030'000},
      // This refresh has had its present or found nothing due: a picture
      // due already, or later in it, waits for the next one, never a past one.
      {"a picture due in this refresh: the next", 1'100'000, false, 1'004'000, false, kNextRefresh},
      {"a picture overdue: the next refresh", 1'100'000, false, 990'000, false, kNextRefresh},
      {"a picture due after the next look: the look", 1'025'000, false, 1'200'000, false,
       1'025'000},
      {"text: the cursor's next blink", 1'100'000, false, kNothingDue, true, kNextBlink},
      {"text: the next look before the blink", 1'011'500, false, kNothingDue, true, 1'011'500},
      {"graphics do not blink", 1'100'000, false, kNothingDue, false, 1'100'000},
      {"a look already due: at once", 990'000, true, 1'004'000, true, 990'000},
  };
  for (const WakeCase& c : cases) {
    const uint64_t wake = NextDisplayWake({.now = kNow,
                                           .refresh_micros = kRefresh,
                                           .next_event_look = c.next_event_look,
                                           .present_waiting = c.present_waiting,
                                           .next_due = c.next_due,
                                           .blinking = c.blinking});
    EXPECT_EQ(wake, c.wake) << c.name;
  }
}

// At a refresh's very start the next refresh is a whole period away, and a
// rate that does not divide a second (60 Hz: 16 666 us) keeps the grid.
TEST(NextDisplayWake, RefreshesLieOnAGridOfTheClock) {
  const DisplayWakeState at_start{.now = 2'000'000,
                                  .refresh_micros = 10'000,
                                  .next_event_look = 9'000'000,
                                  .present_waiting = true};
  EXPECT_EQ(NextDisplayWake(at_start), 2'010'000u);
  const DisplayWakeState sixty{.now = 1'000'000,
                               .refresh_micros = 16'666,
                               .next_event_look = 9'000'000,
                               .next_due = 1'040'000};
  // 1 040 000 / 16 666 = 62.4: due on refresh 63.
  EXPECT_EQ(NextDisplayWake(sixty), 63u * 16'666);
}

}  // namespace
}  // namespace kalmir
