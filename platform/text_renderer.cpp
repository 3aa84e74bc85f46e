/*
 * Turns the screen's content into packed 32-bit pixels: RenderText draws a grid of two-byte cells
 * (character, then attribute) through the glyph table and the 16-colour palette, applying the
 * blink phase that BlinkPhaseAt derives from the clock, and RenderSurface maps an indexed surface
 * through its own palette. Both write rows `pitch` pixels apart into the caller's buffer.
 */
#include "platform/text_renderer.h"

#include <cstddef>

namespace kalmir {

const std::array<Rgb, 16> kTextPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

BlinkPhase BlinkPhaseAt(uint64_t micros) {
  const uint64_t half_periods = micros / kCursorBlinkMicros;
  // Each half-period flips the cursor, while blinking characters show for two half-periods out of
  // four: 0 gives both on, 1 cursor off, 2 characters off, 3 both off.
  return {.cursor_on = half_periods % 2 == 0, .characters_on = half_periods % 4 < 2};
}

void RenderText(const CellGrid& cells, int cursor_column, int cursor_row, BlinkPhase blink,
                uint32_t* pixels, int pitch) {
  std::array<uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = PackArgb(kTextPalette[i]);
  // Cursor coordinates are 1-based; a position outside the grid draws no cursor.
  const bool cursor_shown = blink.cursor_on && cursor_column >= 1 &&
                            cursor_column <= kTextColumns && cursor_row >= 1 &&
                            cursor_row <= kTextRows;

  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const size_t at = static_cast<size_t>(row * kTextColumns + column) * 2;
      const uint8_t attribute = cells[at + 1];
      // Only bits 4-6 pick the background, and bit 7 marks blinking: attribute 0x9E gives a blue
      // background and yellow, blinking text.
      const uint32_t background = colours[(attribute >> 4) & 7];
      const bool hidden = (attribute & 0x80) != 0 && !blink.characters_on;
      const uint32_t foreground = hidden ? background : colours[attribute & 15];
      const Glyph& glyph = kCp437Glyphs[cells[at]];
      const bool cursor_here = cursor_shown && column == cursor_column - 1 && row == cursor_row - 1;

      for (int y = 0; y < kGlyphHeight; ++y) {
        uint8_t bits = glyph[y];
        // The cursor shows in the character's own foreground, blinking or not.
        uint32_t ink = foreground;
        if (cursor_here && y >= kCursorFirstRow && y <= kCursorLastRow) {
          bits = 0xFF;
          ink = colours[attribute & 15];
        }
        uint32_t* out =
            pixels + static_cast<ptrdiff_t>(row * kGlyphHeight + y) * pitch + column * kGlyphWidth;
        // The high bit of a glyph row is its leftmost pixel.
        for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? ink : background;
      }
    }
  }
}

void RenderSurface(const PixelSurface& surface, uint32_t* pixels, int pitch) {
  // A surface with fewer pixels than its size claims draws nothing and leaves the buffer as it
  // was.
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
    return;
  }
  std::array<uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = PackArgb(surface.palette[i]);
  const uint8_t* in = surface.pixels.data();
  for (int y = 0; y < surface.height; ++y) {
    uint32_t* out = pixels + static_cast<ptrdiff_t>(y) * pitch;
    // Only the low four bits of an index pick a colour.
    for (int x = 0; x < surface.width; ++x) out[x] = colours[in[x] & 15];
    in += surface.width;
  }
}

}  // namespace kalmir
