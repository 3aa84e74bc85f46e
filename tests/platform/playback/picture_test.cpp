/*
 * Tests that pictures travel as changes of 8×8 tiles and are drawn scaled to an output.
 * DiffPicture compares new pixels and a palette with a kept Picture and fills a PictureChange;
 * ApplyChange rebuilds another Picture from that change. DiffSent does the same from kept hashes,
 * can be limited to tiles marked as touched, and can keep an identity. ScaledRect and
 * DrawChangedTiles turn the changed tiles into nearest-pixel output rectangles. Fixed seeds make
 * each random scribble repeat from run to run.
 */
#include "platform/playback/picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "picture_pixels.h"

namespace kalmir {
namespace {

// Only the first three entries are listed; the other thirteen are value-initialised to zero.
// Scribble draws only colours 0 to 2.
constexpr std::array<Rgb, 16> kPalette = {{{0, 0, 0}, {0, 0, 0xAA}, {0, 0xAA, 0}}};

// A picture of an odd size, so that the last tiles of each row and column
// are partial.
constexpr int kWidth = 37, kHeight = 21;

// Takes the pixels by value and returns the altered copy. It may hit one position twice or write
// the colour already there, so a step can leave the picture unchanged; the tests allow for this
// with next != before.
std::vector<uint8_t> Scribble(std::vector<uint8_t> pixels, std::mt19937& random) {
  std::uniform_int_distribution<int> at(0, kWidth * kHeight - 1), colour(0, 2);
  for (int i = 0; i < 12; ++i) pixels[at(random)] = static_cast<uint8_t>(colour(random));
  return pixels;
}

// Step 0 always differs, because the empty Picture has no size yet. Each later step must rebuild
// both the program's and the display's pixels exactly.
TEST(Picture, ChangesAppliedInOrderRebuildEachPictureExactly) {
  std::mt19937 random(7);
  Picture program, display;
  std::vector<uint8_t> next(kWidth * kHeight, 0);
  PictureChange change;
  for (int step = 0; step < 50; ++step) {
    const std::vector<uint8_t> before = next;
    next = Scribble(next, random);
    const bool differs = DiffPicture(program, next.data(), kWidth, kHeight, kPalette, change);
    EXPECT_EQ(differs, step == 0 || next != before);
    ApplyChange(display, change);
    ASSERT_EQ(RowMajor(display), next) << "step " << step;
    ASSERT_EQ(RowMajor(program), next) << "step " << step;
    // Only the tiles that differ travel.
    if (step > 0) {
      // A tile number t is column t % across and row t / across. With five tiles across, tile 7
      // covers x 16..23 and y 8..15.
      for (uint32_t t : change.tiles) {
        const int tx = static_cast<int>(t) % TilesAcross(kWidth),
                  ty = static_cast<int>(t) / TilesAcross(kWidth);
        bool any = false;
        // The std::min clips the partial tiles at the edges: with a width of 37, the last tile
        // column holds only x 32..36.
        for (int y = ty * 8; y < std::min(kHeight, ty * 8 + 8); ++y)
          for (int x = tx * 8; x < std::min(kWidth, tx * 8 + 8); ++x)
            any |= before[y * kWidth + x] != next[y * kWidth + x];
        EXPECT_TRUE(any) << "tile " << t << " sent unchanged at step " << step;
      }
    }
  }
}

// The program's side remembers hashes, not pixels; its changes rebuild the
// same pictures, with the same identities, and leave out what did not change.
TEST(Picture, ChangesFromTheSentHashesRebuildEachPictureExactly) {
  std::mt19937 random(11);
  SentPicture sent;
  // Without track_identity, sent.identity would not be kept up to date for the check below.
  sent.track_identity = true;
  Picture display;
  std::vector<uint8_t> next(kWidth * kHeight, 0);
  PictureChange change;
  // Every tile is marked as touched, so DiffSent has to compare hashes itself and still leave out
  // the tiles whose pixels stayed the same.
  std::vector<uint8_t> touched(static_cast<size_t>(TilesAcross(kWidth) * TilesDown(kHeight)), 1);
  for (int step = 0; step < 50; ++step) {
    const std::vector<uint8_t> before = next;
    next = Scribble(next, random);
    // Every tile touched: unchanged ones must still stay home.
    EXPECT_EQ(DiffSent(sent, next.data(), kWidth, kHeight, kPalette, change, &touched),
              step == 0 || next != before);
    ApplyChange(display, change);
    ASSERT_EQ(RowMajor(display), next) << "step " << step;
    // The identity kept tile by tile is the identity of the whole.
    EXPECT_EQ(sent.identity, PictureIdentity(next.data(), kWidth, kHeight));
  }
}

// The second diff of identical pixels reports nothing. A changed palette entry then makes the
// change whole and lists every tile, even though no pixel moved.
TEST(Picture, ANewSizeOrPaletteIsAWholeChange) {
  Picture shown;
  PictureChange change;
  std::vector<uint8_t> blank(kWidth * kHeight, 0);
  DiffPicture(shown, blank.data(), kWidth, kHeight, kPalette, change);
  EXPECT_TRUE(change.whole);
  EXPECT_FALSE(DiffPicture(shown, blank.data(), kWidth, kHeight, kPalette, change));
  std::array<Rgb, 16> white = kPalette;
  white[1] = {255, 255, 255};
  EXPECT_TRUE(DiffPicture(shown, blank.data(), kWidth, kHeight, white, change));
  EXPECT_TRUE(change.whole);
  EXPECT_EQ(change.tiles.size(), static_cast<size_t>(TilesAcross(kWidth) * TilesDown(kHeight)));
}

// After the first, whole diff, the changed pixel 0 lies in an unmarked tile and goes unseen. Index
// 20 * 37 + 36 is the last pixel, (36, 20), in the marked last tile, which alone is sent.
TEST(Picture, OnlyTouchedTilesAreCompared) {
  SentPicture shown;
  PictureChange change;
  std::vector<uint8_t> pixels(kWidth * kHeight, 0);
  DiffSent(shown, pixels.data(), kWidth, kHeight, kPalette, change);
  std::vector<uint8_t> touched(static_cast<size_t>(TilesAcross(kWidth) * TilesDown(kHeight)), 0);
  pixels[0] = 1;                 // tile 0, not marked
  pixels[20 * kWidth + 36] = 1;  // the last, partial tile, marked
  touched.back() = 1;
  ASSERT_TRUE(DiffSent(shown, pixels.data(), kWidth, kHeight, kPalette, change, &touched));
  EXPECT_EQ(change.tiles, std::vector<uint32_t>{static_cast<uint32_t>(touched.size() - 1)});
}

// Index 100 drawn in colour 1 and in colour 7 gives the same identity, while a second drawn pixel
// changes it. An all-zero picture has identity 0.
TEST(Picture, IdentityCountsDrawnPixelsNotTheirColour) {
  std::vector<uint8_t> a(kWidth * kHeight, 0), b(kWidth * kHeight, 0);
  a[100] = 1;
  b[100] = 7;
  EXPECT_EQ(PictureIdentity(a.data(), kWidth, kHeight), PictureIdentity(b.data(), kWidth, kHeight));
  b[101] = 1;
  EXPECT_NE(PictureIdentity(a.data(), kWidth, kHeight), PictureIdentity(b.data(), kWidth, kHeight));
  std::vector<uint8_t> blank(kWidth * kHeight, 0);
  EXPECT_EQ(PictureIdentity(blank.data(), kWidth, kHeight), 0u);
}

// 640 onto 1440 scales by 2.25, so 8 source columns cover 18 output columns. For CGA, 200 rows
// onto 768: output rows 0..3 map to source row 0 (3 * 200 / 768 = 0) and row 4 maps to row 1, so h
// is 4. Likewise outputs 2 and 3 show source column 1.
TEST(Picture, ScaledRectCoversTheOutputPixelsOfTheSourceRect) {
  struct Case {
    int x0, y0, x1, y1, width, height, out_width, out_height;
    PixelRect want;
  } cases[] = {
      {0, 0, 8, 8, 640, 480, 1440, 1080, {0, 0, 18, 18}},
      {8, 8, 16, 16, 640, 480, 1440, 1080, {18, 18, 18, 18}},
      {0, 0, 640, 480, 640, 480, 1024, 768, {0, 0, 1024, 768}},
      {1, 0, 2, 1, 640, 200, 1024, 768, {2, 0, 2, 4}},  // CGA rows are tall
  };
  for (const Case& c : cases) {
    const PixelRect r =
        ScaledRect(c.x0, c.y0, c.x1, c.y1, c.width, c.height, c.out_width, c.out_height);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
}

// Marks output that no draw wrote. kColours gives each index a distinct value, so a wrong index
// shows up.
constexpr uint32_t kUntouched = 0xDEADBEEF;
const std::array<uint32_t, 16> kColours = {10, 11, 12, 13, 14, 15, 16, 17,
                                           18, 19, 20, 21, 22, 23, 24, 25};

// A whole draw is the nearest-pixel scaling, up, down or one to one, into
// rows wider than the output, whose ends it leaves alone.
TEST(Picture, AWholeDrawIsTheNearestPixelScaling) {
  std::mt19937 random(3);
  const std::vector<uint8_t> pixels = Scribble(std::vector<uint8_t>(kWidth * kHeight, 0), random);
  // The sizes cover scaling up, scaling down, one to one, and stretching the width alone.
  const std::pair<int, int> sizes[] = {{90, 47}, {30, 15}, {kWidth, kHeight}, {100, 21}};
  for (const auto& [out_width, out_height] : sizes) {
    Picture p;
    PictureChange change;
    DiffPicture(p, pixels.data(), kWidth, kHeight, kPalette, change);
    // Three extra columns per row must keep kUntouched, which proves that the draw respects the
    // pitch.
    const int pitch = out_width + 3;
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * out_height, kUntouched);
    std::vector<PixelRect> drawn;
    ScaleMap map;
    DrawChangedTiles(p, kColours, out.data(), pitch, out_width, out_height, drawn, map);
    for (int y = 0; y < out_height; ++y) {
      for (int x = 0; x < pitch; ++x) {
        // The expected source pixel is the floor of x * width / out_width, the nearest-source rule
        // used for drawing.
        const int sx = x * kWidth / out_width, sy = y * kHeight / out_height;
        const uint32_t expected = x < out_width ? kColours[pixels[sy * kWidth + sx]] : kUntouched;
        ASSERT_EQ(out[y * pitch + x], expected)
            << out_width << "x" << out_height << " at " << x << "," << y;
      }
    }
    // A draw consumes the change: no tile remains marked afterwards, and the whole output is
    // pushed as one rectangle.
    EXPECT_FALSE(AnyChanged(p));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].w, out_width);
    EXPECT_EQ(drawn[0].h, out_height);
  }
}

// After one pixel changes only that pixel's block is written, and the
// rectangle pushed holds it.
TEST(Picture, DrawingWritesTheChangedPixelsScaledNearest) {
  constexpr int kOutWidth = 90, kOutHeight = 47;
  const auto& colours = kColours;
  std::mt19937 random(3);
  std::vector<uint8_t> pixels = Scribble(std::vector<uint8_t>(kWidth * kHeight, 0), random);
  Picture p;
  PictureChange change;
  DiffPicture(p, pixels.data(), kWidth, kHeight, kPalette, change);
  std::vector<uint32_t> out(kOutWidth * kOutHeight, kUntouched);
  std::vector<PixelRect> drawn;
  ScaleMap map;
  DrawChangedTiles(p, colours, out.data(), kOutWidth, kOutWidth, kOutHeight, drawn, map);

  // The first draw showed the whole picture; refilling with the sentinel isolates what the second
  // draw writes.
  std::fill(out.begin(), out.end(), kUntouched);
  drawn.clear();
  // Toggling between 1 and 2 makes sure the pixel really changes, whatever it held before.
  pixels[10 * kWidth + 20] = pixels[10 * kWidth + 20] == 1 ? 2 : 1;
  DiffPicture(p, pixels.data(), kWidth, kHeight, kPalette, change);
  DrawChangedTiles(p, colours, out.data(), kOutWidth, kOutWidth, kOutHeight, drawn, map);
  // The ScaleMap is reused from the first draw. Only the output block of source pixel (20, 10) may
  // change, and the pushed rectangle may be larger but must contain that block.
  const PixelRect block = ScaledRect(20, 10, 21, 11, kWidth, kHeight, kOutWidth, kOutHeight);
  for (int y = 0; y < kOutHeight; ++y) {
    for (int x = 0; x < kOutWidth; ++x) {
      const bool inside =
          x >= block.x && x < block.x + block.w && y >= block.y && y < block.y + block.h;
      EXPECT_EQ(out[y * kOutWidth + x] != kUntouched, inside) << x << "," << y;
    }
  }
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LE(drawn[0].x, block.x);
  EXPECT_GE(drawn[0].x + drawn[0].w, block.x + block.w);
  EXPECT_LE(drawn[0].y, block.y);
  EXPECT_GE(drawn[0].y + drawn[0].h, block.y + block.h);
}

}  // namespace
}  // namespace kalmir
