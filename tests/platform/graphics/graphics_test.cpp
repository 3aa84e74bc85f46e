/*
 * Tests the graphics layer. It covers line drawing and clipping, stroke-font text placement, the
 * loading of driver and font blocks, the result code, and opening and closing the pixel surface
 * through a Machine. Most tests skip detection and build an open surface directly with Surface(),
 * drawing through MoveTo/LineTo, DrawText and the Set* calls. They then inspect the pixels as
 * '.'/'#' rows, a count or a bounding box. Failures are recorded in a result that GraphicsResult
 * returns and resets, so tests read it to check a call was refused, or to confirm nothing failed.
 */
#include "platform/graphics/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/graphics/builtin_drivers.h"
#include "platform/graphics/builtin_fonts.h"
#include "platform/graphics/graphics_blocks.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/machine.h"

namespace kalmir {
namespace {

// A graphics layer with an open, cleared surface of any size, without a
// driver, for drawing tests.
Graphics Surface(int width, int height) {
  // Open with an empty driver list: the drawing calls need only the surface.
  Graphics g;
  g.open = true;
  g.surface.width = width;
  g.surface.height = height;
  // The width is widened to size_t before multiplying, so the product is taken in size_t; every
  // pixel starts at colour 0.
  g.surface.pixels.assign(static_cast<size_t>(width) * height, 0);
  return g;
}

// ASSERT here returns from this helper only, not from the test that called it; a good block
// returns its font number, which must be above zero.
void RegisterBuiltinFonts(Graphics& g) {
  for (auto block :
       {TriplexFontBlock(), SmallFontBlock(), SansSerifFontBlock(), GothicFontBlock()}) {
    ASSERT_GT(RegisterFontBlock(g, block), 0);
  }
}

// The surface as rows of '.' (colour 0) and '#' (any other colour).
std::vector<std::string> Picture(const Graphics& g) {
  std::vector<std::string> rows;
  for (int y = 0; y < g.surface.height; ++y) {
    std::string row;
    for (int x = 0; x < g.surface.width; ++x) {
      // Pixels are stored row after row, so (x, y) is at y * width + x.
      row.push_back(g.surface.pixels[static_cast<size_t>(y * g.surface.width + x)] ? '#' : '.');
    }
    rows.push_back(row);
  }
  return rows;
}

// The number of pixels not in colour 0.
size_t SetPixels(const Graphics& g) {
  return g.surface.pixels.size() -
         static_cast<size_t>(std::count(g.surface.pixels.begin(), g.surface.pixels.end(), 0));
}

struct Box {
  // Starts inverted, so the first set pixel sets all four edges; with no set pixel the box stays
  // at these limits.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};
// The smallest box holding every set pixel.
Box Bounds(const Graphics& g) {
  Box b;
  for (int y = 0; y < g.surface.height; ++y) {
    for (int x = 0; x < g.surface.width; ++x) {
      if (g.surface.pixels[static_cast<size_t>(y * g.surface.width + x)] != 0) {
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
      }
    }
  }
  return b;
}

// Draws from (x0, y0) to (x1, y1) and leaves the current point at (x1, y1).
void Line(Graphics& g, int x0, int y0, int x1, int y1) {
  MoveTo(g, x0, y0);
  LineTo(g, x1, y1);
}

// --- Lines -------------------------------------------------------------------

TEST(GraphicsLineTest, HorizontalLineOnATenByTenSurface) {
  Graphics g = Surface(10, 10);
  Line(g, 1, 4, 8, 4);
  std::vector<std::string> expected(10, "..........");
  expected[4] = ".########.";
  EXPECT_EQ(Picture(g), expected);
  EXPECT_EQ(g.x, 8);  // the end becomes the current point
  EXPECT_EQ(g.y, 4);
}

// The slope is 3/9. At x = 2 the exact y is 0.67, which rounds to row 1, and at x = 5 it is 1.67,
// which rounds to row 2. So the rows take 2, 3, 3 and 2 columns.
TEST(GraphicsLineTest, ShallowLineHasOnePixelPerColumnRoundedToTheNearestRow) {
  Graphics g = Surface(10, 4);
  Line(g, 0, 0, 9, 3);
  EXPECT_EQ(Picture(g), (std::vector<std::string>{
                            "##........",
                            "..###.....",
                            ".....###..",
                            "........##",
                        }));
}

// Drawn upwards from (2, 5): at y = 4 the exact x is 1.6, which rounds to 2, and at y = 1 it is
// 0.4, which rounds to 0, so each column gets two rows.
TEST(GraphicsLineTest, SteepLineHasOnePixelPerRow) {
  Graphics g = Surface(3, 6);
  Line(g, 2, 5, 0, 0);
  EXPECT_EQ(Picture(g), (std::vector<std::string>{
                            "#..",
                            "#..",
                            ".#.",
                            ".#.",
                            "..#",
                            "..#",
                        }));
}

TEST(GraphicsLineTest, ZeroLengthLineIsOnePixel) {
  Graphics g = Surface(3, 3);
  Line(g, 1, 1, 1, 1);
  EXPECT_EQ(Picture(g), (std::vector<std::string>{"...", ".#.", "..."}));
}

// The two ends of a line, as passed to Line().
struct Segment {
  int x0, y0, x1, y1;
};

// Lines with ends on, near and far outside a 20x12 surface.
const Segment kSegments[] = {
    {0, 0, 19, 11},    {19, 0, 0, 11},     {3, 2, 17, 9},      {5, 11, 6, 0},
    {-7, 4, 25, 6},    {10, -30, 12, 40},  {-50, -40, 60, 50}, {-3, 15, 22, -4},
    {30, 5, 40, 9},    {-10, -10, -1, -1}, {0, 20, 19, 20},    {-1000, 3, 1000, 8},
    {7, -999, 9, 999}, {21, -5, -5, 17},   {-2, 11, 19, -1},   {100, 100, -100, -99},
};

// Where the exact line falls halfway between two pixels, the choice must not depend on which end
// the drawing starts from.
TEST(GraphicsLineTest, LineIsTheSameDrawnFromEitherEnd) {
  for (const Segment& s : kSegments) {
    Graphics forward = Surface(20, 12), backward = Surface(20, 12);
    Line(forward, s.x0, s.y0, s.x1, s.y1);
    Line(backward, s.x1, s.y1, s.x0, s.y0);
    EXPECT_EQ(Picture(forward), Picture(backward))
        << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
  }
}

TEST(GraphicsLineTest, ClippedLineKeepsExactlyThePixelsOfTheWholeLine) {
  // The same line on a surface large enough to hold all of it, shifted by the
  // offset, must show the same pixels inside the small surface's window.
  constexpr int kOffset = 1000;
  for (const Segment& s : kSegments) {
    Graphics clipped = Surface(20, 12), whole = Surface(2020, 2012);
    Line(clipped, s.x0, s.y0, s.x1, s.y1);
    Line(whole, s.x0 + kOffset, s.y0 + kOffset, s.x1 + kOffset, s.y1 + kOffset);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        ASSERT_EQ(clipped.surface.pixels[static_cast<size_t>(y * 20 + x)],
                  whole.surface.pixels[static_cast<size_t>((y + kOffset) * 2020 + x + kOffset)])
            << "line " << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1 << " at " << x << ","
            << y;
      }
    }
  }
}

// The extremes check that the run from INT_MIN to INT_MAX, which does not fit in an int, is still
// worked out exactly.
TEST(GraphicsLineTest, EndpointsAtTheLimitsOfIntStayExact) {
  Graphics g = Surface(10, 10);
  Line(g, INT_MIN, 5, INT_MAX, 5);
  EXPECT_EQ(Picture(g)[5], "##########");
  EXPECT_EQ(SetPixels(g), 10u);

  g = Surface(10, 10);
  Line(g, INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // slope exactly 1: the diagonal
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Picture(g)[static_cast<size_t>(i)][static_cast<size_t>(i)], '#');
  EXPECT_EQ(SetPixels(g), 10u);

  // Rises one pixel over the whole range of int: at x = 0 the exact line is a
  // hair above half way, so the visible part lies on row 1.
  g = Surface(10, 3);
  // At x = 0 the line has covered 2147483648 of 4294967295 steps, just over half, so its height
  // rounds up to row 1.
  Line(g, INT_MIN, 0, INT_MAX, 1);
  EXPECT_EQ(Picture(g), (std::vector<std::string>{"..........", "##########", ".........."}));
}

// Colour 0 must cover exactly the pixels the first pass set, or some would be left behind.
TEST(GraphicsLineTest, RedrawingInColourZeroWipesEveryLine) {
  for (const Segment& s : kSegments) {
    Graphics g = Surface(20, 12);
    Line(g, s.x0, s.y0, s.x1, s.y1);
    SetDrawingColour(g, 0);
    Line(g, s.x0, s.y0, s.x1, s.y1);
    EXPECT_EQ(SetPixels(g), 0u) << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
  }
}

// The Stage 1 tunnel: rectangle k inset 8k across and 5k down, corners in the
// same order even when the insets pass each other on a small surface.
void TunnelRectangle(Graphics& g, int k) {
  // With h = 8k and v = 5k, k = 32 on a 639 by 479 surface gives corners 256..383 across and
  // 160..319 down.
  int x = LargestX(g), y = LargestY(g), h = 8 * k, v = 5 * k;
  MoveTo(g, h, v);
  LineTo(g, x - h, v);
  LineTo(g, x - h, y - v);
  LineTo(g, h, y - v);
  LineTo(g, h, v);
}

TEST(GraphicsLineTest, TunnelWipedFromTheInsideLeavesOnlyTheBorderOnEveryDriver) {
  // The three built-in drivers give three surface sizes for the same tunnel.
  for (auto block : {CgaDriverBlock(), EgaVgaDriverBlock(), HercDriverBlock()}) {
    Graphics g;
    ASSERT_GT(RegisterDriverBlock(g, block), 0);
    // Assigning the bare surface drops the registered driver; the driver was needed only for its
    // width and height.
    g = Surface(g.drivers[0].width, g.drivers[0].height);
    // k = 0 draws the border along the surface's own edges.
    TunnelRectangle(g, 0);
    std::vector<std::string> border = Picture(g);

    for (int k = 1; k <= 32; ++k) TunnelRectangle(g, k);
    // border.size() is the number of rows, so the tunnel must set more than four pixels per row.
    EXPECT_GT(SetPixels(g), border.size() * 4);
    SetDrawingColour(g, 0);
    // For k from 1 to 32 on these sizes every corner stays at least 8 columns and 5 rows inside
    // the edge, so the wipe never touches the border, and any other pixel left means the wipe
    // missed it.
    for (int k = 1; k <= 32; ++k) TunnelRectangle(g, k);
    EXPECT_EQ(Picture(g), border) << g.surface.width << "x" << g.surface.height;
  }
}

// --- Text --------------------------------------------------------------------

struct TextTest : ::testing::Test {
  // A 640 by 480 surface holding all four fonts, with text centred on its point unless a test says
  // otherwise.
  Graphics g = Surface(640, 480);
  void SetUp() override {
    RegisterBuiltinFonts(g);
    SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
  }
  // Leaves the lettering set to this font and size for the calls that follow.
  int Width(int font, int size, std::string_view text) {
    SetLettering(g, {font, size});
    return TextWidth(g, text);
  }
};

constexpr int kFonts[] = {kTriplexFont, kSmallFont, kSansSerifFont, kGothicFont};

TEST_F(TextTest, RedrawingInColourZeroWipesTextInEveryFontAndSize) {
  struct Place {
    int x, y;
    HorizontalJustify horizontal;
    VerticalJustify vertical;
  };
  // Centred in the middle, and left/top or right/bottom hanging over an edge.
  const Place places[] = {{319, 239, HorizontalJustify::kCentre, VerticalJustify::kCentre},
                          {-40, 2, HorizontalJustify::kLeft, VerticalJustify::kCapTop},
                          {630, 470, HorizontalJustify::kRight, VerticalJustify::kBaseline}};
  const std::string text = "Watch the words, REMEMBER & 0123!?";
  for (int font : kFonts) {
    for (int size = 1; size <= 10; ++size) {
      for (const Place& p : places) {
        SetLettering(g, {font, size});
        SetTextJustification(g, p.horizontal, p.vertical);
        SetDrawingColour(g, 1);
        DrawText(g, p.x, p.y, text);
        EXPECT_GT(SetPixels(g), 0u);
        SetDrawingColour(g, 0);
        DrawText(g, p.x, p.y, text);
        // ASSERT stops at the first font, size and place whose wipe left pixels, which the message
        // names.
        ASSERT_EQ(SetPixels(g), 0u) << "font " << font << " size " << size << " at " << p.x;
      }
    }
  }
  // Zero: no call in the loops was refused.
  EXPECT_EQ(GraphicsResult(g), kGraphicsOk);
}

TEST_F(TextTest, EverySizeIsLargerThanTheOneBelow) {
  for (int font : kFonts) {
    int previous_width = 0, previous_height = 0;
    for (int size = 1; size <= 10; ++size) {
      // Cleared each round, so the bounds measure this size alone.
      std::fill(g.surface.pixels.begin(), g.surface.pixels.end(), 0);
      SetLettering(g, {font, size});
      DrawText(g, 319, 239, "HEMH");
      Box b = Bounds(g);
      int width = TextWidth(g, "REMEMBER");
      EXPECT_GT(width, previous_width) << "font " << font << " size " << size;
      // The drawn height of "HEMH" from its top pixel to its bottom one, which must also grow with
      // each size.
      EXPECT_GT(b.bottom - b.top, previous_height) << "font " << font << " size " << size;
      previous_width = width;
      previous_height = b.bottom - b.top;
    }
  }
}

TEST_F(TextTest, TheStagesTextsFitTheVgaSurface) {
  // REMEMBER at its largest spans about three quarters of the width.
  EXPECT_NEAR(Width(kSansSerifFont, 10, "REMEMBER"), 480, 16);
  for (std::string_view line : {"Watch the words that follow", "Deep in your deepest mind",
                                "Believe what they say...", "Never forget what they say.."}) {
    // Under 600 leaves margin on the 640-pixel width.
    EXPECT_LT(Width(kSansSerifFont, 4, line), 600) << line;
  }
  for (std::string_view line : {"PREPARE TO GO STILL DEEPER", "WITH YOUSELF & THE WORLD",
                                "YOU WILL QUICKLY COME TO", "YOU WILL AWAKEN         "}) {
    EXPECT_LT(Width(kTriplexFont, 4, line), 600) << line;
  }
}

TEST_F(TextTest, Stage1WordsFitInsideTheInnermostTunnelRectangle) {
  // The innermost rectangle of the tunnel spans x 256..383, y 160..319.
  SetLettering(g, {kTriplexFont, 2});
  for (std::string_view word : {"FEEL THE TENSIONS", "SLOW YOUR HEART", "RELEASE CONTROL",
                                "INTO THE DEPTHS", "YOUR BREATHING", "QUICK TONES", "RELAX"}) {
    std::fill(g.surface.pixels.begin(), g.surface.pixels.end(), 0);
    DrawText(g, 319, 239, word);
    Box b = Bounds(g);
    EXPECT_GE(b.left, 256 + 8) << word;
    EXPECT_LE(b.right, 383 - 8) << word;
    EXPECT_GE(b.top, 160 + 8) << word;
    EXPECT_LE(b.bottom, 319 - 8) << word;
  }
}

TEST_F(TextTest, CentredTextIsCentredBothWaysOnThePoint) {
  SetLettering(g, {kSansSerifFont, 10});
  DrawText(g, 319, 239, "HIH");
  Box b = Bounds(g);
  // The midpoint of the drawn pixels, within a pixel and a half of the point.
  EXPECT_NEAR((b.left + b.right) / 2.0, 319, 1.5);
  EXPECT_NEAR((b.top + b.bottom) / 2.0, 239, 1.5);
}

TEST_F(TextTest, TrailingSpacesCountTowardsTheCentredWidth) {
  SetLettering(g, {kTriplexFont, 4});
  DrawText(g, 319, 239, "AWAKEN");
  Box plain = Bounds(g);
  std::fill(g.surface.pixels.begin(), g.surface.pixels.end(), 0);
  DrawText(g, 319, 239, "AWAKEN         ");
  Box padded = Bounds(g);
  // Centring moves the text left by half the width the nine spaces add, though the spaces draw
  // nothing.
  int shift = (TextWidth(g, "AWAKEN         ") - TextWidth(g, "AWAKEN")) / 2;
  EXPECT_GT(shift, 50);
  EXPECT_NEAR(plain.left - padded.left, shift, 1);
  // Spaces change only the horizontal placement.
  EXPECT_EQ(plain.top, padded.top);
}

TEST_F(TextTest, SpacesAndCharactersOutsideTheFontDrawNothingButAdvance) {
  for (int font : kFonts) {
    SetLettering(g, {font, 4});
    int space = TextWidth(g, " ");
    EXPECT_GT(space, 0);
    EXPECT_EQ(TextWidth(g, "        "), 8 * space);
    // Built with an explicit length of 4 so every byte is measured. Each of these codes lies
    // outside the fonts' 96 glyphs from 32, so each advances by a space and draws nothing.
    EXPECT_EQ(TextWidth(g, std::string_view("\x01\x1F\x80\xFF", 4)), 4 * space);
    DrawText(g, 319, 239, "        ");
    DrawText(g, 319, 239, std::string_view("\x01\x1F\x80\xFF", 4));
    EXPECT_EQ(SetPixels(g), 0u);
  }
}

TEST_F(TextTest, TextWidthIsTheSumOfTheAdvancesScaled) {
  // At size 4 a font unit is one pixel.
  SetLettering(g, {kSansSerifFont, 4});
  // Indexed by font number, and glyphs by the character minus first_char.
  const RegisteredFont& f = g.fonts[kSansSerifFont];
  const StrokeGlyph& r = f.glyphs['R' - f.first_char];
  const StrokeGlyph& e = f.glyphs['E' - f.first_char];
  // A glyph's advance is right minus left, with no extra gap between characters.
  EXPECT_EQ(TextWidth(g, "RE"), (r.right - r.left) + (e.right - e.left));
  EXPECT_EQ(TextWidth(g, ""), 0);
}

// A font of one character, 'A': a stroke along its baseline, 8 units wide.
std::vector<uint8_t> TinyFontBlock(uint8_t number) {
  // cap_top -4 and baseline 4 put the baseline 8 units below the cap top.
  RegisteredFont f;
  f.cap_top = -4;
  f.baseline = 4;
  f.first_char = 'A';
  f.glyphs.resize(1);
  f.glyphs[0].left = 0;
  f.glyphs[0].right = 8;
  // A stroke through (1, 4) and (7, 4), and a single point at (4, -4).
  f.glyphs[0].strokes = {{{1, 4}, {7, 4}}, {{4, -4}}};  // the baseline and a dot at the cap top
  // The number given is written into the block, so tests can make blocks with invalid numbers.
  return EncodeFontBlock(f, number);
}

TEST(GraphicsTinyFontTest, StrokesArePlacedFromTheJustificationPoint) {
  Graphics g = Surface(20, 12);
  ASSERT_EQ(RegisterFontBlock(g, TinyFontBlock(kSmallFont)), kSmallFont);
  SetLettering(g, {kSmallFont, 4});  // one pixel per unit
  SetTextJustification(g, HorizontalJustify::kLeft, VerticalJustify::kCapTop);
  // Cap top on row 1 puts the baseline at 1 + 8 = 9. The first glyph starts at x = 2, so its
  // stroke covers 3..9 and its dot sits at 6. The second glyph starts 8 further on, at 10.
  DrawText(g, 2, 1, "AA");
  std::vector<std::string> expected(12, "....................");
  expected[1] = "......#.......#.....";  // the dots, at the cap top
  expected[9] = "...#######.#######..";  // the baselines, 8 rows lower
  EXPECT_EQ(Picture(g), expected);
  EXPECT_EQ(TextWidth(g, "AA"), 16);

  g.surface.pixels.assign(g.surface.pixels.size(), 0);
  SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
  // The centre lies at unit 0, halfway between -4 and 4.
  DrawText(g, 10, 6, "A");  // 8 wide, so it starts at 6; cap top at 2, baseline at 10
  expected.assign(12, "....................");
  expected[2] = "..........#.........";
  expected[10] = ".......#######......";
  EXPECT_EQ(Picture(g), expected);

  g.surface.pixels.assign(g.surface.pixels.size(), 0);
  SetTextJustification(g, HorizontalJustify::kRight, VerticalJustify::kBaseline);
  // The glyph starts at 18 - 8 = 10, so the stroke covers 11..17; the cap top is 8 rows up, on row
  // 1.
  DrawText(g, 18, 9, "A");  // ends at 18, baseline on row 9
  expected.assign(12, "....................");
  expected[1] = "..............#.....";
  expected[9] = "...........#######..";
  EXPECT_EQ(Picture(g), expected);
}

// --- Blocks and registration ----------------------------------------------------

TEST(GraphicsBlockTest, BuiltinBlocksRegisterUnderTheirNumbers) {
  // Each block carries its own number, so the return value is that number, whatever the order of
  // loading.
  Graphics g;
  EXPECT_EQ(RegisterDriverBlock(g, CgaDriverBlock()), 1);
  EXPECT_EQ(RegisterDriverBlock(g, EgaVgaDriverBlock()), 2);
  EXPECT_EQ(RegisterDriverBlock(g, HercDriverBlock()), 3);
  // Loading a number already present replaces that driver, so the count stays at three.
  EXPECT_EQ(RegisterDriverBlock(g, EgaVgaDriverBlock()), 2);  // again: replaces, no new driver
  EXPECT_EQ(g.drivers.size(), 3u);
  // Loaded in reverse, yet each font lands in the slot of its own number.
  EXPECT_EQ(RegisterFontBlock(g, GothicFontBlock()), kGothicFont);
  EXPECT_EQ(RegisterFontBlock(g, SansSerifFontBlock()), kSansSerifFont);
  EXPECT_EQ(RegisterFontBlock(g, SmallFontBlock()), kSmallFont);
  EXPECT_EQ(RegisterFontBlock(g, TriplexFontBlock()), kTriplexFont);
  for (int font : kFonts) {
    const RegisteredFont& f = g.fonts[static_cast<size_t>(font)];
    EXPECT_TRUE(f.present);
    EXPECT_EQ(f.first_char, 32);
    EXPECT_EQ(f.glyphs.size(), 96u);
    EXPECT_EQ(f.cap_top, -12);  // the Hershey fonts' capitals
    EXPECT_EQ(f.baseline, 9);
    EXPECT_TRUE(f.glyphs[0].strokes.empty());  // space
    EXPECT_FALSE(f.glyphs['A' - 32].strokes.empty());
  }
  EXPECT_EQ(GraphicsResult(g), kGraphicsOk);
}

TEST(GraphicsBlockTest, EncodedFontDecodesToTheSameFont) {
  Graphics g;
  ASSERT_EQ(RegisterFontBlock(g, TriplexFontBlock()), kTriplexFont);
  std::vector<uint8_t> again = EncodeFontBlock(g.fonts[kTriplexFont], kTriplexFont);
  auto original = TriplexFontBlock();
  // Decoding and re-encoding must reproduce the block byte for byte.
  EXPECT_TRUE(std::equal(again.begin(), again.end(), original.begin(), original.end()));
}

// Every single-bit error and every truncation is refused, with the block's
// code, and leaves the layer as it was.
TEST(GraphicsBlockTest, DamagedDriverBlocksAreRefused) {
  auto good = EgaVgaDriverBlock();
  for (size_t at = 0; at < good.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad(good.begin(), good.end());
      // Each of the 8 bits of every byte is flipped in turn.
      bad[at] ^= static_cast<uint8_t>(1 << bit);
      Graphics g;
      // The failure is returned and also kept as the result, and the driver list stays empty.
      ASSERT_EQ(RegisterDriverBlock(g, bad), kGraphicsInvalidDriver) << at << "." << bit;
      EXPECT_TRUE(g.drivers.empty());
      EXPECT_EQ(GraphicsResult(g), kGraphicsInvalidDriver);
    }
  }
  for (size_t length = 0; length < good.size(); ++length) {
    Graphics g;
    // good.first(length) is each shorter prefix, down to the empty block.
    EXPECT_EQ(RegisterDriverBlock(g, good.first(length)), kGraphicsInvalidDriver) << length;
  }
  Graphics g;
  // A font block given to the driver loader is refused as a bad driver.
  EXPECT_EQ(RegisterDriverBlock(g, TriplexFontBlock()), kGraphicsInvalidDriver);
}

TEST(GraphicsBlockTest, DamagedFontBlocksAreRefused) {
  auto good = SansSerifFontBlock();
  // Every byte of the first 64 is changed, then every 37th after that, each by flipping bit 4.
  for (size_t at = 0; at < good.size(); at += at < 64 ? 1 : 37) {
    std::vector<uint8_t> bad(good.begin(), good.end());
    bad[at] ^= 0x10;
    Graphics g;
    ASSERT_EQ(RegisterFontBlock(g, bad), kGraphicsInvalidFont) << at;
    // The font's slot stays empty, not half filled.
    EXPECT_FALSE(g.fonts[kSansSerifFont].present);
    EXPECT_EQ(GraphicsResult(g), kGraphicsInvalidFont);
  }
  // Truncations at a few points, from empty to one byte short.
  for (size_t length : {size_t{0}, size_t{3}, size_t{15}, good.size() / 2, good.size() - 1}) {
    Graphics g;
    EXPECT_EQ(RegisterFontBlock(g, good.first(length)), kGraphicsInvalidFont) << length;
  }
  Graphics g;
  // A driver block given to the font loader is refused as a bad font.
  EXPECT_EQ(RegisterFontBlock(g, CgaDriverBlock()), kGraphicsInvalidFont);
}

TEST(GraphicsBlockTest, FontBlockWithANumberOutsideOneToFourIsRefused) {
  // The block is well formed apart from its number, so the refusal comes from the number alone.
  for (uint8_t number : {0, 5, 255}) {
    Graphics g;
    EXPECT_EQ(RegisterFontBlock(g, TinyFontBlock(number)), kGraphicsInvalidFontNumber);
    EXPECT_EQ(GraphicsResult(g), kGraphicsInvalidFontNumber);
  }
}

// --- Result codes --------------------------------------------------------------

TEST(GraphicsResultTest, ReadingTheResultResetsIt) {
  Graphics g;
  // Drawing on a layer that was never opened is refused with kGraphicsNotInstalled.
  LineTo(g, 5, 5);  // no surface open
  EXPECT_EQ(GraphicsResult(g), kGraphicsNotInstalled);
  EXPECT_EQ(GraphicsResult(g), kGraphicsOk);

  // An empty block is refused as a bad font.
  RegisterFontBlock(g, {});
  RegisterDriverBlock(g, EgaVgaDriverBlock());  // a success leaves the failure standing
  EXPECT_EQ(GraphicsResult(g), kGraphicsInvalidFont);
  EXPECT_EQ(GraphicsResult(g), kGraphicsOk);
}

TEST(GraphicsResultTest, RefusedSettingsLeaveTheStateAndSetTheResult) {
  Graphics g = Surface(10, 10);
  RegisterBuiltinFonts(g);
  SetLettering(g, {kGothicFont, 3});

  // Font 5 is refused, and the gothic font at size 3 stays in use.
  SetLettering(g, {5, 2});
  EXPECT_EQ(GraphicsResult(g), kGraphicsInvalidFontNumber);
  EXPECT_EQ(g.lettering.font, kGothicFont);
  EXPECT_EQ(g.lettering.size, 3);

  // 16 is refused with the general error, and the colour stays at 1, the default of a fresh layer.
  SetDrawingColour(g, 16);
  EXPECT_EQ(GraphicsResult(g), kGraphicsError);
  EXPECT_EQ(g.colour, 1);

  SetLettering(g, {kSansSerifFont, 11});  // sizes beyond 10 draw as 10
  EXPECT_EQ(g.lettering.size, 10);
  EXPECT_EQ(GraphicsResult(g), kGraphicsOk);

  Graphics no_fonts = Surface(10, 10);
  // The number is valid, but no font has been loaded under it.
  SetLettering(no_fonts, {kTriplexFont, 2});  // not registered
  EXPECT_EQ(GraphicsResult(no_fonts), kGraphicsInvalidFontNumber);
}

TEST(GraphicsResultTest, EveryCodeHasItsOwnMessage) {
  std::vector<std::string> messages;
  for (int16_t code : {kGraphicsOk, kGraphicsNotInstalled, kGraphicsNotDetected,
                       kGraphicsDriverNotFound, kGraphicsInvalidDriver, kGraphicsInvalidMode,
                       kGraphicsError, kGraphicsInvalidFont, kGraphicsInvalidFontNumber}) {
    // Each message must be non-empty; sorting then lets std::unique show any two codes sharing one
    // message.
    messages.push_back(GraphicsResultMessage(code));
    EXPECT_FALSE(messages.back().empty());
  }
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(std::unique(messages.begin(), messages.end()), messages.end());
  // An unknown code still gets a message, one that includes the number.
  EXPECT_NE(GraphicsResultMessage(-99).find("-99"), std::string::npos);
}

// --- Open and close --------------------------------------------------------------

struct OpenTest : ::testing::Test {
  // Declared before m, so it is built first and already exists when m is given it.
  HeadlessBackend backend;
  Machine m{backend};
  // The return values are ignored, since later tests check the result of OpenSurface.
  void RegisterDrivers() {
    for (auto block : {CgaDriverBlock(), EgaVgaDriverBlock(), HercDriverBlock()}) {
      RegisterDriverBlock(m.graphics, block);
    }
  }
};

TEST_F(OpenTest, DetectionPicksTheDriverOfTheAdapter) {
  struct Case {
    Adapter adapter;
    int largest_x, largest_y;
    Rgb colour1;
  };
  const Case cases[] = {
      {Adapter::kCga, 639, 199, {0xFF, 0xFF, 0xFF}},
      {Adapter::kEgaVga, 639, 479, {0x00, 0x00, 0xAA}},
      {Adapter::kHercules, 719, 347, {0xFF, 0xFF, 0xFF}},
  };
  RegisterDrivers();
  for (const Case& c : cases) {
    // The headless backend reports this adapter, and OpenSurface picks the driver loaded for it.
    backend.adapter = c.adapter;
    OpenSurface(m);
    ASSERT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
    const PixelSurface& s = m.graphics.surface;
    EXPECT_EQ(LargestX(m.graphics), c.largest_x);
    EXPECT_EQ(LargestY(m.graphics), c.largest_y);
    EXPECT_EQ(s.pixels.size(), static_cast<size_t>(s.width * s.height));
    EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), 0), s.width * s.height);
    // Colour 0 is black on every driver.
    EXPECT_EQ(s.palette[0].r + s.palette[0].g + s.palette[0].b, 0);
    EXPECT_EQ(s.palette[1].r, c.colour1.r);
    EXPECT_EQ(s.palette[1].g, c.colour1.g);
    EXPECT_EQ(s.palette[1].b, c.colour1.b);
    EXPECT_FALSE(backend.showing_text);
    // The backend is handed the surface itself, not a copy, and shows pixels instead of text.
    EXPECT_EQ(backend.shown_pixels, &s);
    // Closed so the next case opens afresh.
    CloseSurface(m);
  }
}

TEST_F(OpenTest, EgaVgaHasTheStandardSixteenColours) {
  RegisterDrivers();
  OpenSurface(m);
  const auto& p = m.graphics.surface.palette;
  EXPECT_EQ(p[4].r, 0xAA);   // red
  EXPECT_EQ(p[6].g, 0x55);   // brown
  EXPECT_EQ(p[8].r, 0x55);   // dark grey
  EXPECT_EQ(p[14].b, 0x55);  // yellow
  // Colour 15 is full white.
  EXPECT_EQ(p[15].r + p[15].g + p[15].b, 3 * 0xFF);
}

TEST_F(OpenTest, OpenFailsWithoutAnAdapterOrADriverForIt) {
  RegisterDrivers();
  backend.adapter = Adapter::kNone;
  OpenSurface(m);
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsNotDetected);
  EXPECT_FALSE(m.graphics.open);

  // A second machine on the same backend, with only the CGA driver loaded.
  Machine bare{backend};
  RegisterDriverBlock(bare.graphics, CgaDriverBlock());
  backend.adapter = Adapter::kEgaVga;
  OpenSurface(bare);
  EXPECT_EQ(GraphicsResult(bare.graphics), kGraphicsDriverNotFound);
  EXPECT_FALSE(bare.graphics.open);
  // m never opened, so the backend was never given pixels.
  EXPECT_EQ(backend.shown_pixels, nullptr);
}

TEST_F(OpenTest, CloseBringsBackTheTextScreenAsItWas) {
  RegisterDrivers();
  // Text screen state set before opening, which closing must give back to the backend unchanged.
  m.text.cells[0] = 'K';
  m.text.column = 7;
  m.text.row = 3;
  OpenSurface(m);
  MoveTo(m.graphics, 0, 0);
  LineTo(m.graphics, 639, 479);
  CloseSurface(m);
  EXPECT_FALSE(m.graphics.open);
  // Closing frees the pixels.
  EXPECT_TRUE(m.graphics.surface.pixels.empty());
  EXPECT_TRUE(backend.showing_text);
  // The backend gets the machine's own cells back, with the cursor where it was.
  ASSERT_EQ(backend.shown_text, &m.text.cells);
  EXPECT_EQ((*backend.shown_text)[0], 'K');
  EXPECT_EQ(backend.shown_cursor_column, 7);
  EXPECT_EQ(backend.shown_cursor_row, 3);

  CloseSurface(m);  // already closed
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsNotInstalled);
}

TEST_F(OpenTest, OpeningStartsFromACleanSurfaceAndTheDefaults) {
  RegisterDrivers();
  OpenSurface(m);
  Graphics& g = m.graphics;
  SetDrawingColour(g, 0);
  MoveTo(g, 10, 10);
  LineTo(g, 20, 20);
  SetDrawingColour(g, 1);
  LineTo(g, 30, 30);
  CloseSurface(m);
  // Reopening must not keep the line, the colour or the current point set before the close.
  OpenSurface(m);
  EXPECT_EQ(std::count(g.surface.pixels.begin(), g.surface.pixels.end(), 0),
            static_cast<long>(g.surface.pixels.size()));
  EXPECT_EQ(g.colour, 1);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
}

}  // namespace
}  // namespace kalmir
