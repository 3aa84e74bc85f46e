/*
 * Checks how long ShowPhrase holds a phrase, which grows with its length, and what it shows.
 * Unless the phrase begins with a space, REMEMBER then zooms from size 10 down to 1, and the
 * screen is left blank. The capturing backend's frames record the screen at each wait, and its
 * clock gives the time spent.
 */
#include "stages/phrase_display.h"

#include <gtest/gtest.h>

#include <string>

#include "stages/stage_fixture.h"

namespace kalmir {
namespace {

using testing::AllClear;
using testing::kMs;
using testing::StageFixture;
using testing::TextAlone;

// Phrases that begin with a space get no zoom, so the time ShowPhrase takes is
// the hold alone.
struct HoldCase {
  std::string phrase;
  uint64_t hold_ms;
};
class PhraseHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(PhraseHold, HeldByItsLengthWithoutZoomAfterALeadingSpace) {
  StageFixture f;
  ShowPhrase(f.m, GetParam().phrase);
  EXPECT_EQ(f.backend.now_micros, GetParam().hold_ms * kMs);
  // A single sleep call means the hold is one wait, with no zoom steps after it.
  EXPECT_EQ(f.backend.sleep_calls, 1u);
  EXPECT_TRUE(AllClear(f.pixels()));
}

// These cases fit 500 ms times (length / 10 + 1): 9 characters give 500, 10 give 1000, 19 still
// give 1000, and 40 give 2500. An empty phrase is held like a short one.
INSTANTIATE_TEST_SUITE_P(Lengths, PhraseHold,
                         ::testing::Values(HoldCase{" ", 500},
                                           HoldCase{" " + std::string(8, 'a'), 500},
                                           HoldCase{" " + std::string(9, 'a'), 1000},
                                           HoldCase{" " + std::string(18, 'a'), 1000},
                                           HoldCase{" " + std::string(19, 'a'), 1500},
                                           HoldCase{" " + std::string(28, 'a'), 1500},
                                           HoldCase{" " + std::string(29, 'a'), 2000},
                                           HoldCase{" " + std::string(38, 'a'), 2000},
                                           HoldCase{" " + std::string(39, 'a'), 2500},
                                           HoldCase{std::string(40, ' '), 2500},
                                           // damaged template: nothing to draw, nothing to remember
                                           HoldCase{"", 500}));

// "RELAXING  " is 10 characters with its two trailing spaces, which moves it from 500 to 1000 ms.
TEST(PhraseHoldMs, TrailingSpacesCount) {
  EXPECT_EQ(PhraseHoldMs(9), 500);
  EXPECT_EQ(PhraseHoldMs(static_cast<int>(std::string_view("RELAXING  ").size())), 1000);
  EXPECT_EQ(PhraseHoldMs(40), 2500);
}

TEST(ShowPhrase, HoldsThePhraseThenZoomsRememberFromSizeTenDownToOne) {
  StageFixture f;
  f.backend.capture = true;
  ShowPhrase(f.m, "I am calm");

  // Eleven frames: the phrase during its 500 ms hold, then one 50 ms wait for each REMEMBER size
  // from 10 down to 1, which adds 500 ms more.
  ASSERT_EQ(f.backend.frames.size(), 11u);
  EXPECT_EQ(f.backend.frames[0], TextAlone("I am calm", kSansSerifFont, 4));
  for (int s = 10; s >= 1; --s) {
    EXPECT_EQ(f.backend.frames[11 - s], TextAlone("REMEMBER", kSansSerifFont, s)) << "size " << s;
  }
  EXPECT_EQ(f.backend.now_micros, (500 + 10 * 50) * kMs);
  EXPECT_TRUE(AllClear(f.pixels()));
  // The last zoom size, 1, stays set after the zoom.
  EXPECT_EQ(f.m.graphics.lettering.size, 1);
}

}  // namespace
}  // namespace kalmir
