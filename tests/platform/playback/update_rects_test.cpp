#include "platform/playback/update_rects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmir {
namespace {

std::string Show(const std::vector<PixelRect>& rects) {
  std::string out;
  for (const PixelRect& r : rects) {
    out += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h) + ")";
  }
  return out;
}

struct JoinCase {
  const char* name;
  std::vector<PixelRect> drawn;
  std::vector<PixelRect> joined;
};

TEST(JoinUpdateRects, JoinsOnlyRectanglesThatContinueOneExactlyBelow) {
  const JoinCase cases[] = {
      {"nothing drawn", {}, {}},
      {"one rectangle", {{3, 4, 10, 8}}, {{3, 4, 10, 8}}},
      {"a column of rows becomes one",
       {{0, 0, 16, 8}, {0, 8, 16, 8}, {0, 16, 16, 8}},
       {{0, 0, 16, 24}}},
      // The two sides of a tunnel rectangle, row after row: each side joins
      // its own column, not the other.
      {"two sides, each its own column",
       {{0, 0, 8, 8}, {40, 0, 8, 8}, {0, 8, 8, 8}, {40, 8, 8, 8}, {0, 16, 8, 8}, {40, 16, 8, 8}},
       {{0, 0, 8, 24}, {40, 0, 8, 24}}},
      {"a gap between rows keeps them apart",
       {{0, 0, 8, 8}, {0, 9, 8, 8}},
       {{0, 0, 8, 8}, {0, 9, 8, 8}}},
      {"an overlap is not a continuation",
       {{0, 0, 8, 8}, {0, 7, 8, 8}},
       {{0, 0, 8, 8}, {0, 7, 8, 8}}},
      {"another left edge is not joined",
       {{0, 0, 8, 8}, {1, 8, 8, 8}},
       {{0, 0, 8, 8}, {1, 8, 8, 8}}},
      {"another width is not joined", {{0, 0, 8, 8}, {0, 8, 16, 8}}, {{0, 0, 8, 8}, {0, 8, 16, 8}}},
      {"side by side is not joined", {{0, 0, 8, 8}, {8, 0, 8, 8}}, {{0, 0, 8, 8}, {8, 0, 8, 8}}},
      // Scaled rows have unequal heights; a joined rectangle keeps growing
      // from its new bottom.
      {"rows of unequal heights", {{2, 0, 5, 3}, {2, 3, 5, 2}, {2, 5, 5, 3}}, {{2, 0, 5, 8}}},
      // A rectangle below the first of two equal candidates joins that one.
      {"the first candidate takes it",
       {{0, 0, 8, 8}, {0, 20, 8, 8}, {0, 8, 8, 8}, {0, 28, 8, 8}},
       {{0, 0, 8, 16}, {0, 20, 8, 16}}},
  };
  for (const JoinCase& c : cases) {
    std::vector<PixelRect> joined = {{99, 99, 1, 1}};  // left from an earlier present
    JoinUpdateRects(c.drawn, joined);
    EXPECT_EQ(Show(joined), Show(c.joined)) << c.name;
  }
}

// Joining never changes what is pushed: the joined rectangles cover exactly
// the pixels of the drawn ones.
TEST(JoinUpdateRects, CoversTheSamePixels) {
  const std::vector<PixelRect> drawn = {{0, 0, 8, 8},  {24, 0, 16, 8}, {0, 8, 8, 8},
                                        {24, 8, 8, 8}, {0, 16, 8, 8},  {24, 16, 16, 8},
                                        {8, 24, 8, 8}, {0, 24, 8, 8}};
  std::vector<PixelRect> joined;
  JoinUpdateRects(drawn, joined);
  EXPECT_LT(joined.size(), drawn.size());
  const auto coverage = [](const std::vector<PixelRect>& rects) {
    std::vector<int> count(48 * 32, 0);
    for (const PixelRect& r : rects)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) ++count[y * 48 + x];
    return count;
  };
  EXPECT_EQ(coverage(joined), coverage(drawn));
}

}  // namespace
}  // namespace kalmir
