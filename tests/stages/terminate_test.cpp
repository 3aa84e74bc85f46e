/*
 * Checks TerminateStage over the border: thirteen TerminateLines each held two seconds, then a
 * 1000 Hz tone of 500 ms with only the border showing. Trailing spaces are kept in the lines, and
 * they count in the centring. A line ending in spaces therefore has its visible text shifted left
 * of centre by half the width of those spaces.
 */
#include "stages/terminate.h"

#include <gtest/gtest.h>

#include <string>

#include "stages/induction.h"
#include "stages/stage_fixture.h"

namespace kalmir {
namespace {

using testing::DrawnColumns;
using testing::kMs;
using testing::StageFixture;
using testing::TextAlone;

TEST(TerminateLines, TrailingSpacesAreKept) {
  struct Case {
    int index;
    size_t trailing;
  };
  for (Case c : {Case{0, 0}, Case{1, 9}, Case{2, 3}, Case{3, 4}, Case{4, 4}, Case{5, 0}}) {
    const std::string_view line = TerminateLines[c.index];
    const size_t last = line.find_last_not_of(' ');
    EXPECT_EQ(line.size() - last - 1, c.trailing) << "line " << c.index;
  }
  EXPECT_EQ(TerminateLines[3], "NO PAINS  NO WORRIES    ");
  EXPECT_EQ(TerminateLines[12], "FOR NOW, AWAKEN....");
  for (std::string_view line : TerminateLines) EXPECT_LE(line.size(), 30u) << line;
}

TEST(TerminateStage, EachLineForTwoSecondsThenTheFinalTone) {
  StageFixture f;
  SetLettering(f.m.graphics, {kTriplexFont, 4});
  SetDrawingColour(f.m.graphics, 1);
  TunnelRectangle(f.m, 0);
  const std::vector<uint8_t> before = f.pixels();

  f.backend.capture = true;
  TerminateStage(f.m);

  ASSERT_EQ(f.backend.tones.size(), 1u);
  EXPECT_EQ(f.backend.tones[0].hz, 1000);
  // Thirteen lines at 2000 ms each put the tone at 26000 ms, and its 500 ms length ends the stage
  // at 26500.
  EXPECT_EQ(f.backend.tones[0].start_micros, 26000 * kMs);
  EXPECT_EQ(f.backend.tones[0].length_micros, 500 * kMs);
  EXPECT_EQ(f.backend.now_micros, 26500 * kMs);

  // 13 line holds, then the tone, during which only the border shows.
  ASSERT_EQ(f.backend.frames.size(), 14u);
  for (int j = 0; j < 13; ++j) {
    std::vector<uint8_t> expected = TextAlone(TerminateLines[j], kTriplexFont, 4);
    // The lines are drawn over the border without erasing it, so OR-ing the border into each text
    // frame gives the expected screen.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] |= before[i];
    EXPECT_EQ(f.backend.frames[j], expected) << "line " << j;
  }
  EXPECT_EQ(f.backend.frames[13], before);
  EXPECT_EQ(f.pixels(), before);
}

TEST(TerminateStage, TrailingSpacesShiftALineLeftOfTheCentre) {
  const StageFixture f;
  const int width = f.m.graphics.surface.width;
  const int centre = f.X() / 2;
  // The midpoint of the leftmost and rightmost drawn columns of a line drawn alone is the centre
  // of its visible ink.
  const auto middle = [&](int j) {
    const auto c = DrawnColumns(TextAlone(TerminateLines[j], kTriplexFont, 4), width);
    return (c.left + c.right) / 2;
  };
  StageFixture styled;
  SetLettering(styled.m.graphics, {kTriplexFont, 4});
  const int nine_spaces = TextWidth(styled.m.graphics, std::string(9, ' '));
  ASSERT_GT(nine_spaces, 0);

  EXPECT_NEAR(middle(0), centre, 3);
  EXPECT_NEAR(middle(1), centre - nine_spaces / 2, 3);
}

}  // namespace
}  // namespace kalmir
