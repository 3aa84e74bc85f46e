#include "stages/induction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "stages/stage_fixture.h"

namespace kalmir {
namespace {

using testing::AllClear;
using testing::kMs;
using testing::StageFixture;
using testing::TextAlone;

TEST(InductionWords, BlankEntriesAreEightAndElevenSpacesAndNoWordIsTooLong) {
  EXPECT_EQ(InductionWords[53], std::string(8, ' '));
  EXPECT_EQ(InductionWords[60], std::string(11, ' '));
  for (std::string_view word : InductionWords) EXPECT_LE(word.size(), 19u) << word;
  EXPECT_EQ(InductionWords[0], "RELAX");
  EXPECT_EQ(InductionWords[59], "QUICK TONES");
}

TEST(Wrap16, WrapsBothWaysWithoutLeavingSixteenBits) {
  EXPECT_EQ(Wrap16(-32769), 32767);
  EXPECT_EQ(Wrap16(32768), -32768);
  EXPECT_EQ(Wrap16(1039), 1039);
  EXPECT_EQ(Wrap16(-1), -1);
}

// Rectangle k on each surface the built-in drivers open, including CGA (largest
// y 199, so from k 20 on the top edge lies below the bottom edge) and Hercules.
struct RectangleCase {
  Adapter adapter;
  int16_t k;
};
class TunnelRectangleTest : public ::testing::TestWithParam<RectangleCase> {};

TEST_P(TunnelRectangleTest, DrawsTheInsetRectangleAndColourZeroWipesItExactly) {
  StageFixture f(GetParam().adapter);
  const int k = GetParam().k;
  const int left = 8 * k, right = f.X() - 8 * k, top = 5 * k, bottom = f.Y() - 5 * k;

  SetDrawingColour(f.m.graphics, 1);
  TunnelRectangle(f.m, GetParam().k);
  for (int x : {left, right, (left + right) / 2}) {
    EXPECT_EQ(f.At(x, top), 1) << x;
    EXPECT_EQ(f.At(x, bottom), 1) << x;
  }
  for (int y : {top, bottom, (top + bottom) / 2}) {
    EXPECT_EQ(f.At(left, y), 1) << y;
    EXPECT_EQ(f.At(right, y), 1) << y;
  }
  // Four straight edges and nothing else: the outline of a |w| x |h| box.
  const int w = std::abs(right - left), h = std::abs(bottom - top);
  int drawn = 0;
  for (uint8_t p : f.pixels()) drawn += p;
  EXPECT_EQ(drawn, 2 * (w + h));

  SetDrawingColour(f.m.graphics, 0);
  TunnelRectangle(f.m, GetParam().k);
  EXPECT_TRUE(AllClear(f.pixels()));
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, TunnelRectangleTest,
    ::testing::Values(RectangleCase{Adapter::kEgaVga, 0}, RectangleCase{Adapter::kEgaVga, 17},
                      RectangleCase{Adapter::kEgaVga, 32}, RectangleCase{Adapter::kCga, 0},
                      RectangleCase{Adapter::kCga, 25}, RectangleCase{Adapter::kCga, 32},
                      RectangleCase{Adapter::kHercules, 0}, RectangleCase{Adapter::kHercules, 32}));

TEST(ShowInductionWord, WipesTheLastWordAndDrawsTheNext) {
  StageFixture f;
  SessionRunState run;
  ShowInductionWord(f.m, run, 0);
  EXPECT_EQ(run.LastWord, "RELAX");
  EXPECT_EQ(f.pixels(), TextAlone("RELAX", kTriplexFont, 2));

  ShowInductionWord(f.m, run, 32);
  EXPECT_EQ(f.pixels(), TextAlone("FEEL THE TENSIONS", kTriplexFont, 2));

  // The blank entries draw nothing: the centre is left empty.
  ShowInductionWord(f.m, run, 53);
  EXPECT_EQ(run.LastWord, std::string(8, ' '));
  EXPECT_TRUE(AllClear(f.pixels()));
}

// One cycle's tones and waits: each word costs 65 x StepDelay + 50 ms, its tone
// sounding after the 33 rectangles are drawn (86.315 s a cycle at StepDelay 21).
struct CycleCase {
  int16_t step_delay;
  uint64_t cycle_ms;
};
class InductionCycleTiming : public ::testing::TestWithParam<CycleCase> {};

TEST_P(InductionCycleTiming, SixtyOneFallingTonesOfFiftyMsAtTheirPlaces) {
  StageFixture f;
  SessionRunState run;
  run.StepDelay = GetParam().step_delay;
  InductionCycle(f.m, run);

  const uint64_t d = GetParam().step_delay;
  ASSERT_EQ(f.backend.tones.size(), 61u);
  for (int i = 0; i < 61; ++i) {
    const ToneRecord& tone = f.backend.tones[i];
    EXPECT_EQ(tone.hz, 1100 - i);
    EXPECT_EQ(tone.start_micros, (i * (65 * d + 50) + 33 * d) * kMs) << i;
    EXPECT_EQ(tone.length_micros, 50 * kMs) << i;
  }
  EXPECT_EQ(f.backend.now_micros, GetParam().cycle_ms * kMs);
  EXPECT_EQ(run.ToneHz, 1100 - 61);
  EXPECT_EQ(run.LastWord, std::string(11, ' '));
}

INSTANTIATE_TEST_SUITE_P(StepDelays, InductionCycleTiming,
                         ::testing::Values(CycleCase{0, 3050}, CycleCase{3, 14945},
                                           CycleCase{21, 86315}));

// A program thread that wakes late from each of a cycle's thousands of waits
// (a busy machine) sounds every tone at the very stamp a punctual one does.
TEST(InductionCycle, ASleepThatWakesLateMovesNoTone) {
  std::vector<ToneRecord> expected;
  for (uint64_t late : {uint64_t{0}, uint64_t{4'000}}) {
    SCOPED_TRACE(late);
    StageFixture f;
    f.backend.late_wake_micros = late;
    SessionRunState run;
    run.StepDelay = 3;
    InductionCycle(f.m, run);
    ASSERT_EQ(f.backend.tones.size(), 61u);
    if (expected.empty()) expected = f.backend.tones;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(f.backend.tones[i].start_micros, expected[i].start_micros) << i;
      EXPECT_EQ(f.backend.tones[i].length_micros, expected[i].length_micros) << i;
    }
    EXPECT_EQ(f.backend.schedule_moves, 0u);
  }
}

// After a whole cycle only the border is left, on every surface; while a tone
// sounds the whole tunnel stands.
class InductionCycleScreen : public ::testing::TestWithParam<Adapter> {};

TEST_P(InductionCycleScreen, TunnelStandsDuringEachToneAndOnlyTheBorderRemains) {
  StageFixture f(GetParam());
  SessionRunState run;
  f.backend.capture = true;  // StepDelay 0: the tones are the only waits
  InductionCycle(f.m, run);

  ASSERT_EQ(f.backend.frames.size(), 61u);
  const int width = f.m.graphics.surface.width;
  for (const auto& frame : f.backend.frames) {
    for (int k = 0; k <= 32; ++k) {
      EXPECT_EQ(frame[5 * k * width + 8 * k], 1) << "corner of rectangle " << k;
      EXPECT_EQ(frame[(f.Y() - 5 * k) * width + f.X() - 8 * k], 1) << "rectangle " << k;
    }
  }
  for (int y = 0; y <= f.Y(); ++y) {
    for (int x = 0; x <= f.X(); ++x) {
      const bool border = x == 0 || y == 0 || x == f.X() || y == f.Y();
      ASSERT_EQ(f.At(x, y), border ? 1 : 0) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, InductionCycleScreen,
                         ::testing::Values(Adapter::kEgaVga, Adapter::kCga, Adapter::kHercules));

TEST(InductionCycle, TonesFallSilentFromEighteenHertzAndNegativePitchesReadUnsigned) {
  StageFixture f;
  SessionRunState run;
  run.ToneHz = 59;  // the sixteenth cycle of a long Stage 1
  InductionCycle(f.m, run);

  // 59 down to 19 Hz sound; 18 down to 0 leave the speaker silent; -1 is read
  // as 65535 Hz. Every word still takes its 50 ms.
  ASSERT_EQ(f.backend.tones.size(), 42u);
  for (int i = 0; i < 41; ++i) EXPECT_EQ(f.backend.tones[i].hz, 59 - i);
  EXPECT_EQ(f.backend.tones[41].hz, 65535);
  EXPECT_EQ(f.backend.tones[41].start_micros, 60 * 50 * kMs);
  EXPECT_EQ(f.backend.now_micros, 3050 * kMs);
  EXPECT_EQ(run.ToneHz, -2);
}

TEST(InductionCycle, ToneHzWrapsFromMinus32768To32767) {
  StageFixture f;
  SessionRunState run;
  run.ToneHz = -32758;
  InductionCycle(f.m, run);

  ASSERT_EQ(f.backend.tones.size(), 61u);
  EXPECT_EQ(f.backend.tones[10].hz, 32768);  // -32768
  EXPECT_EQ(f.backend.tones[11].hz, 32767);
  EXPECT_EQ(f.backend.tones[60].hz, 32718);
  EXPECT_EQ(run.ToneHz, 32717);
}

}  // namespace
}  // namespace kalmir
