#include "platform/playback/text_renderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page_437.h"

namespace kalmir {
namespace {

// The text screen rendered into a buffer of its own.
struct TextScreenPixels {
  CellGrid cells{};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kTextPixelWidth * kTextPixelHeight);

  TextScreenPixels() {
    for (int i = 0; i < kCellGridBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 7;
    }
  }
  void Put(int column, int row, uint8_t ch, uint8_t attribute) {
    const int at = (row - 1) * 160 + (column - 1) * 2;
    cells[at] = ch;
    cells[at + 1] = attribute;
  }
  // The screen as a display shows it: each index in its palette colour.
  void Render(int cursor_column, int cursor_row, BlinkPhase blink = {}) {
    std::vector<uint8_t> indices(pixels.size());
    RenderTextIndices(cells, cursor_column, cursor_row, blink, indices.data(), kTextPixelWidth);
    for (size_t i = 0; i < indices.size(); ++i) pixels[i] = PackArgb(kTextPalette[indices[i]]);
  }
  uint32_t At(int x, int y) const { return pixels[y * kTextPixelWidth + x]; }
  // The cell at (column, row) as 16 lines of 8 characters: '#' for `ink`,
  // '.' for `paper`, '?' for any other colour.
  std::string Cell(int column, int row, uint32_t ink, uint32_t paper) const {
    std::string art;
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        const uint32_t p = At((column - 1) * kGlyphWidth + x, (row - 1) * kGlyphHeight + y);
        art += p == ink ? '#' : p == paper ? '.' : '?';
      }
      art += '\n';
    }
    return art;
  }
};

uint32_t Colour(int index) {
  return PackArgb(kTextPalette[index]);
}

// Glyph pictures, top row first.
const char kLetterA[] =
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "...##...\n"
    "..#..#..\n"
    "..#..#..\n"
    ".#....#.\n"
    ".#....#.\n"
    ".######.\n"
    ".#....#.\n"
    ".#....#.\n"
    ".#....#.\n"
    ".#....#.\n"
    "........\n"
    "........\n";

// Box drawing pieces meet their neighbours: the horizontal line fills row 7
// edge to edge, the vertical one column 4.
const char kHorizontalLine[] =  // code 196, ─
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "########\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n";

const char kUpAndLeft[] =  // code 217, ┘
    "....#...\n"
    "....#...\n"
    "....#...\n"
    "....#...\n"
    "....#...\n"
    "....#...\n"
    "....#...\n"
    "#####...\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n";

// The left arrow's shaft is on row 7 too, so the Enter symbol ←──┘ joins up.
const char kLeftArrow[] =  // code 27, ←
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "...#....\n"
    "..#.....\n"
    ".#######\n"
    "..#.....\n"
    "...#....\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n"
    "........\n";

TEST(TextRenderer, GlyphsInTheirAttributeColours) {
  TextScreenPixels screen;
  screen.Put(1, 1, 'A', 0x1E);   // yellow on blue
  screen.Put(80, 1, 196, 7);     // light grey on black
  screen.Put(1, 25, 217, 112);   // black on light grey
  screen.Put(40, 13, 27, 0x0F);  // white on black
  screen.Render(0, 0);
  EXPECT_EQ(screen.Cell(1, 1, Colour(14), Colour(1)), kLetterA);
  EXPECT_EQ(screen.Cell(80, 1, Colour(7), Colour(0)), kHorizontalLine);
  EXPECT_EQ(screen.Cell(1, 25, Colour(0), Colour(7)), kUpAndLeft);
  EXPECT_EQ(screen.Cell(40, 13, Colour(15), Colour(0)), kLeftArrow);
  // Blanks in attribute 7 all round.
  EXPECT_EQ(screen.At(8, 0), Colour(0));
  EXPECT_EQ(screen.At(639, 399 - 16), Colour(0));
}

TEST(TextRenderer, TheSixteenColoursAreThoseOfTheTextScreen) {
  const std::map<int, uint32_t> expected = {{0, 0xFF000000},  {1, 0xFF0000AA}, {6, 0xFFAA5500},
                                            {7, 0xFFAAAAAA},  {8, 0xFF555555}, {9, 0xFF5555FF},
                                            {14, 0xFFFFFF55}, {15, 0xFFFFFFFF}};
  for (const auto& [index, argb] : expected) EXPECT_EQ(Colour(index), argb) << index;

  TextScreenPixels screen;
  for (int a = 0; a < 16; ++a) screen.Put(1 + a, 2, 219, static_cast<uint8_t>(a));  // full block
  screen.Render(0, 0);
  for (int a = 0; a < 16; ++a) EXPECT_EQ(screen.At(a * 8 + 3, 16 + 8), Colour(a)) << a;
}

TEST(TextRenderer, BitSevenBlinksTheCharacterOverItsBackground) {
  TextScreenPixels screen;
  screen.Put(5, 5, 'A', 0x80 | 0x4F);  // blinking white on red
  screen.Render(0, 0, {.cursor_on = true, .characters_on = true});
  EXPECT_EQ(screen.Cell(5, 5, Colour(15), Colour(4)), kLetterA);
  screen.Render(0, 0, {.cursor_on = true, .characters_on = false});
  std::string hidden;
  for (int y = 0; y < kGlyphHeight; ++y) hidden += "........\n";
  EXPECT_EQ(screen.Cell(5, 5, Colour(15), Colour(4)), hidden);
}

TEST(TextRenderer, CursorIsABlinkingUnderlineInTheCellsForeground) {
  TextScreenPixels screen;
  screen.Put(80, 25, 'A', 0x70);  // black on light grey
  screen.Render(80, 25, {.cursor_on = true});
  std::string with_cursor = kLetterA;
  with_cursor.replace(kCursorFirstRow * 9, 8, "########");
  with_cursor.replace(kCursorLastRow * 9, 8, "########");
  EXPECT_EQ(screen.Cell(80, 25, Colour(0), Colour(7)), with_cursor);
  EXPECT_EQ(kCursorFirstRow, 13);
  EXPECT_EQ(kCursorLastRow, 14);

  screen.Render(80, 25, {.cursor_on = false});
  EXPECT_EQ(screen.Cell(80, 25, Colour(0), Colour(7)), kLetterA);

  // A cursor off the screen is not drawn anywhere.
  TextScreenPixels blank;
  blank.Render(81, 25);
  blank.Render(0, 0);
  for (uint32_t p : blank.pixels) ASSERT_EQ(p, Colour(0));
}

TEST(TextRenderer, BlinkPhasesFollowTheVgaCadence) {
  EXPECT_TRUE(BlinkPhaseAt(0).cursor_on);
  EXPECT_TRUE(BlinkPhaseAt(0).characters_on);
  EXPECT_FALSE(BlinkPhaseAt(kCursorBlinkMicros).cursor_on);
  EXPECT_TRUE(BlinkPhaseAt(kCursorBlinkMicros).characters_on);
  EXPECT_TRUE(BlinkPhaseAt(2 * kCursorBlinkMicros).cursor_on);
  EXPECT_FALSE(BlinkPhaseAt(2 * kCursorBlinkMicros).characters_on);
  EXPECT_TRUE(BlinkPhaseAt(4 * kCursorBlinkMicros).characters_on);
}

TEST(TextRenderer, SurfaceTakesItsOwnPalette) {
  PixelSurface surface{
      .width = 3, .height = 2, .pixels = {0, 1, 0, 1, 0, 17}, .palette = {}, .touched = {}};
  surface.palette[1] = {0x00, 0x00, 0xAA};
  surface.palette[0] = {0x01, 0x02, 0x03};
  std::vector<uint32_t> pixels(4 * 2, 0xDEADBEEF);  // a pitch wider than the surface
  RenderSurface(surface, pixels.data(), 4, 3, 2);
  const std::vector<uint32_t> expected = {0xFF010203, 0xFF0000AA, 0xFF010203, 0xDEADBEEF,
                                          0xFF0000AA, 0xFF010203, 0xFF0000AA, 0xDEADBEEF};
  EXPECT_EQ(pixels, expected);
}

// Scaling picks the nearest source pixel: 2x2 up to 5x3 repeats the first
// column three times and the second twice, the first row twice.
TEST(TextRenderer, SurfaceIsScaledToThePictureNearestPixel) {
  PixelSurface surface{
      .width = 2, .height = 2, .pixels = {0, 1, 1, 0}, .palette = {}, .touched = {}};
  surface.palette[1] = {0xFF, 0xFF, 0xFF};
  std::vector<uint32_t> pixels(6 * 3, 0xDEADBEEF);
  RenderSurface(surface, pixels.data(), 6, 5, 3);
  constexpr uint32_t k = 0xFF000000, w = 0xFFFFFFFF, x = 0xDEADBEEF;
  const std::vector<uint32_t> expected = {k, k, k, w, w, x,  //
                                          k, k, k, w, w, x,  //
                                          w, w, w, k, k, x};
  EXPECT_EQ(pixels, expected);
}

TEST(TextGlyphs, EmbeddedGlyphsAreThoseOfTheCodePageTable) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(kCp437GlyphCodePoints[code], kCp437ToUnicode[code]) << "code " << code;
  }
  for (int code : {0, 32, 255}) EXPECT_EQ(kCp437Glyphs[code], Glyph{}) << "code " << code;
}

// The glyphs match GNU Unifont, where it is installed, for every code but the
// blank 0; the arrows of codes 26 and 27 are Unifont's raised two rows.
TEST(TextGlyphs, EmbeddedGlyphsMatchUnifont) {
  std::ifstream in("/usr/share/unifont/unifont.hex");
  if (!in) GTEST_SKIP() << "Unifont is not installed";
  std::map<char32_t, std::string> unifont;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    unifont[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] =
        line.substr(colon + 1);
  }
  for (int code = 1; code < 256; ++code) {
    std::ostringstream hex;
    for (uint8_t row : kCp437Glyphs[code]) {
      hex << std::uppercase << std::hex << (row >> 4) << (row & 15);
    }
    std::string expected = unifont[kCp437ToUnicode[code]];
    if (code == 26 || code == 27) expected = expected.substr(4) + "0000";
    EXPECT_EQ(hex.str(), expected) << "code " << code;
  }
}

TEST(CodePage437, TypedCharactersBecomeTheirCodes) {
  const std::map<char32_t, int> expected = {{U'A', 65},  {U' ', 32},  {U'~', 126},     {U'Ç', 128},
                                            {U'é', 130}, {U'ÿ', 152}, {U'£', 156},     {U'░', 176},
                                            {U'─', 196}, {U'┘', 217}, {U'α', 224},     {U'ß', 225},
                                            {U'²', 253}, {U'■', 254}, {U'\u00A0', 255}};
  for (const auto& [c, code] : expected) {
    ASSERT_TRUE(UnicodeToCp437(c).has_value()) << static_cast<uint32_t>(c);
    EXPECT_EQ(*UnicodeToCp437(c), code) << static_cast<uint32_t>(c);
  }
  // Control characters, the graphic symbols of the low codes and characters
  // that code page 437 lacks are not typed.
  for (char32_t c : {U'\0', U'\r', U'\x1B', U'\x7F', U'☺', U'←', U'⌂', U'€', U'ő', U'中'}) {
    EXPECT_FALSE(UnicodeToCp437(c).has_value()) << static_cast<uint32_t>(c);
  }
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(kCp437ToUnicode[code]), code);
  }
}

}  // namespace
}  // namespace kalmir
