#include "platform/playback/nearest_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalmir {
namespace {

struct ScaleCase {
  int size, out_size;
};

// Upscales by whole and by uneven factors, the same size, downscales, and
// the sizes the program scales between (640x480 and 640x400 onto windows).
constexpr ScaleCase kCases[] = {{640, 1920}, {640, 1366}, {480, 1080}, {400, 1024}, {4, 6},
                                {7, 7},      {640, 320},  {640, 427},  {3, 1},      {1, 5}};

// Each source position covers the output positions that show it, in order,
// with nothing left over or shown twice.
TEST(NearestScale, FirstOutputIsTheInverseOfNearestSource) {
  for (const ScaleCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.size) + " onto " + std::to_string(c.out_size));
    EXPECT_EQ(FirstOutput(0, c.size, c.out_size), 0);
    EXPECT_EQ(FirstOutput(c.size, c.size, c.out_size), c.out_size);
    for (int s = 0; s < c.size; ++s) {
      const int first = FirstOutput(s, c.size, c.out_size);
      const int end = FirstOutput(s + 1, c.size, c.out_size);
      ASSERT_LE(first, end) << "source " << s;
      for (int o = first; o < end; ++o) ASSERT_EQ(NearestSource(o, c.size, c.out_size), s) << o;
    }
  }
}

TEST(NearestScale, MapGivesEachOutputItsNearestSource) {
  for (const ScaleCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.size) + " onto " + std::to_string(c.out_size));
    std::vector<int> map(static_cast<size_t>(c.out_size), -1);
    MapNearestSources(c.size, map);
    EXPECT_EQ(map.front(), 0);
    // Enlarging, the last output shows the last source.
    if (c.out_size >= c.size) {
      EXPECT_EQ(map.back(), c.size - 1);
    }
    for (int o = 0; o < c.out_size; ++o) {
      ASSERT_EQ(map[o], NearestSource(o, c.size, c.out_size));
      ASSERT_GE(map[o], 0);
      ASSERT_LT(map[o], c.size);
      if (o > 0) {
        ASSERT_LE(map[o - 1], map[o]);
        // Enlarging skips no source.
        if (c.out_size >= c.size) {
          ASSERT_LE(map[o] - map[o - 1], 1);
        }
      }
    }
  }
}

// A few positions worked by hand: 3 source pixels onto 5 show as 0 0 1 1 2,
// and 5 onto 3 as 0 1 3.
TEST(NearestScale, HandWorkedPositions) {
  const int up[] = {0, 0, 1, 1, 2};
  for (int o = 0; o < 5; ++o) EXPECT_EQ(NearestSource(o, 3, 5), up[o]) << o;
  const int down[] = {0, 1, 3};
  for (int o = 0; o < 3; ++o) EXPECT_EQ(NearestSource(o, 5, 3), down[o]) << o;
  // Source 1 of 3 onto 5 covers outputs 2 and 3; source 2 of 5 onto 3 none.
  EXPECT_EQ(FirstOutput(1, 3, 5), 2);
  EXPECT_EQ(FirstOutput(2, 3, 5), 4);
  EXPECT_EQ(FirstOutput(2, 5, 3), FirstOutput(3, 5, 3));
}

}  // namespace
}  // namespace kalmir
