#include "render/frame_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalmir {
namespace {

struct Planes {
  int width, height;
  std::vector<uint8_t> y, u, v;
  Planes(int w, int h)
      : width(w), height(h), y(size_t(w) * h, 0), u(size_t(w / 2) * (h / 2), 0), v(u) {}
  YuvPlanes view() { return {y.data(), width, u.data(), v.data(), width / 2}; }
};

PixelSurface Surface(int w, int h) {
  PixelSurface s{w, h, std::vector<uint8_t>(size_t(w) * h, 0), {}, {}};
  for (int i = 0; i < 16; ++i)
    s.palette[i] = {uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 5)};
  return s;
}

TEST(FrameConvert, ColoursAreBt601AtLimitedRange) {
  EXPECT_EQ(YuvOf({0, 0, 0}).y, 16);
  EXPECT_EQ(YuvOf({255, 255, 255}).y, 235);
  EXPECT_EQ(YuvOf({0, 0, 255}).u, 240);
  EXPECT_EQ(YuvOf({255, 0, 0}).v, 240);
  EXPECT_EQ(YuvOf({128, 128, 128}).u, 128);
}

// A picture converted on top of the one before, where only what changed is
// written, must equal the picture converted afresh, whatever the scale.
TEST(FrameConvert, OnlyWhatChangedIsRewrittenAndTheResultIsAsConvertedAfresh) {
  struct Case {
    int out_width, out_height;
  };
  const Case cases[] = {{40, 30}, {80, 60}, {46, 34}, {20, 16}, {100, 76}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.out_width) + "x" + std::to_string(c.out_height));
    PixelSurface first = Surface(40, 30);
    for (int x = 0; x < 40; ++x) first.pixels[15 * 40 + x] = 3;  // a line across
    PixelSurface second = first;
    // A pixel at each edge of the 16-pixel blocks, and a column down.
    for (int x : {0, 15, 16, 17, 31, 32, 39}) second.pixels[7 * 40 + x] = 9;
    for (int y = 0; y < 30; ++y) second.pixels[y * 40 + 33] = 12;
    second.pixels[15 * 40 + 20] = 0;
    // Alone on its row: the last pixel of a block, which a scaled output
    // column of the next block may show.
    second.pixels[22 * 40 + 15] = 5;

    std::vector<int> scratch;
    Planes incremental(c.out_width, c.out_height), afresh(c.out_width, c.out_height);
    SurfaceToYuv420(first, c.out_width, c.out_height, incremental.view(), scratch);
    SurfaceToYuv420(second, c.out_width, c.out_height, incremental.view(), scratch, &first);
    SurfaceToYuv420(second, c.out_width, c.out_height, afresh.view(), scratch);
    EXPECT_EQ(incremental.y, afresh.y);
    EXPECT_EQ(incremental.u, afresh.u);
    EXPECT_EQ(incremental.v, afresh.v);
  }
}

TEST(FrameConvert, ChromaIsTheMeanOfTheFourPixelsItCovers) {
  PixelSurface s = Surface(2, 2);
  s.pixels = {0, 1, 2, 3};
  Planes p(2, 2);
  std::vector<int> scratch;
  SurfaceToYuv420(s, 2, 2, p.view(), scratch);
  int u = 0;
  for (int i = 0; i < 4; ++i) u += YuvOf(s.palette[i]).u;
  EXPECT_EQ(p.u[0], (u + 2) / 4);
  EXPECT_EQ(p.y[3], YuvOf(s.palette[3]).y);
}

}  // namespace
}  // namespace kalmir
