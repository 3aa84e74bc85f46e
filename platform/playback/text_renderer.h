// The text screen (cells and cursor) drawn as indices of the text palette,
// which a display shows as a Picture, and the graphics surface scaled whole
// into 32-bit pixels. Free of any window system, so that what the desktop
// shows can be checked pixel for pixel in tests.
#pragma once

#include <array>
#include <cstdint>

#include "platform/backend.h"

namespace kalmir {

// A text-mode glyph: 16 rows of 8 pixels, top row first, bit 7 leftmost.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
using Glyph = std::array<uint8_t, kGlyphHeight>;

// The text screen in pixels: 80x25 cells of 8x16.
inline constexpr int kTextPixelWidth = kTextColumns * kGlyphWidth;  // 640
inline constexpr int kTextPixelHeight = kTextRows * kGlyphHeight;   // 400

// The glyph of each code page 437 code (embedded from data/glyphs at build
// time), and the Unicode character each was drawn for.
extern const std::array<Glyph, 256> kCp437Glyphs;
extern const std::array<char32_t, 256> kCp437GlyphCodePoints;

// The 16 colours of the text screen, indexed by the attribute's nibbles.
extern const std::array<Rgb, 16> kTextPalette;

// The cursor is an underline over these glyph rows, in the cell's foreground.
inline constexpr int kCursorFirstRow = 13;
inline constexpr int kCursorLastRow = 14;

// Blinking, as a VGA at 70 frames a second does it: the cursor shows for 8
// frames and hides for 8; characters whose attribute has bit 7 set show for 16
// and hide for 16.
inline constexpr uint64_t kCursorBlinkMicros = 114286;
struct BlinkPhase {
  bool cursor_on = true;      // the cursor is drawn
  bool characters_on = true;  // blinking characters are drawn
};
// The phase at a moment of a monotonic clock.
BlinkPhase BlinkPhaseAt(uint64_t micros);

// An opaque colour as 0xAARRGGBB: the layout RenderSurface writes, and the
// one the desktop draws in where the window's pixels are in another format.
constexpr uint32_t PackArgb(Rgb c) {
  return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
}

// Draws the text screen as indices of kTextPalette into `pixels`
// (kTextPixelWidth x kTextPixelHeight, `pitch` bytes from one row to the
// next). The attribute's low nibble is the foreground, bits 4-6 the
// background and bit 7 blinks the character. The cursor at (column 1..80,
// row 1..25) is drawn when the blink phase shows it; a cursor outside the
// screen is not drawn.
void RenderTextIndices(const CellGrid& cells, int cursor_column, int cursor_row, BlinkPhase blink,
                       uint8_t* pixels, int pitch);

// Converts a palette-indexed surface into `pixels` (0xAARRGGBB, `pitch`
// pixels per row), scaled to out_width x out_height, nearest pixel. Indices
// above 15 take their low four bits.
void RenderSurface(const PixelSurface& surface, uint32_t* pixels, int pitch, int out_width,
                   int out_height);

}  // namespace kalmir
