/*
 * Checks InterimStage over the border a Stage 1 cycle leaves: three 450 Hz tones, then each line
 * of InterimLines held alone. The capturing backend's frames show what the screen held during each
 * wait.
 */
#include "stages/interim.h"

#include <gtest/gtest.h>

#include "stages/induction.h"
#include "stages/stage_fixture.h"

namespace kalmir {
namespace {

using testing::kMs;
using testing::StageFixture;
using testing::TextAlone;

TEST(InterimLines, NoLineIsLongerThanThirty) {
  for (std::string_view line : InterimLines) EXPECT_LE(line.size(), 30u) << line;
}

TEST(InterimStage, ThreeTonesThenEachLineForThreeSecondsOverTheBorder) {
  StageFixture f;
  SetDrawingColour(f.m.graphics, 1);
  TunnelRectangle(f.m, 0);  // the border a Stage 1 cycle leaves
  const std::vector<uint8_t> before = f.pixels();
  const std::vector<uint8_t> border_only = before;

  f.backend.capture = true;
  InterimStage(f.m);

  ASSERT_EQ(f.backend.tones.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(f.backend.tones[n].hz, 450);
    EXPECT_EQ(f.backend.tones[n].start_micros, n * 300 * kMs);
    EXPECT_EQ(f.backend.tones[n].length_micros, 100 * kMs);
  }
  // The tones start 300 ms apart and fill the first 900 ms; seven lines held 3000 ms each give the
  // other 21000 ms.
  EXPECT_EQ(f.backend.now_micros, 21900 * kMs);

  // Six waits around the tones, then one per line showing that line alone
  // (the border aside) in SansSerif size 4.
  ASSERT_EQ(f.backend.frames.size(), 6u + 7u);
  for (int j = 0; j < 7; ++j) {
    std::vector<uint8_t> expected = TextAlone(InterimLines[j], kSansSerifFont, 4);
    // The lines are drawn over the border without erasing it, so OR-ing the border into each text
    // frame gives the expected screen.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] |= border_only[i];
    EXPECT_EQ(f.backend.frames[6 + j], expected) << "line " << j;
  }

  // Each line is wiped after its hold, so the surface ends exactly as it began, while the
  // lettering style the stage set stays in place.
  EXPECT_EQ(f.pixels(), before);
  EXPECT_EQ(f.m.graphics.lettering.font, kSansSerifFont);
  EXPECT_EQ(f.m.graphics.lettering.size, 4);
}

}  // namespace
}  // namespace kalmir
