#include "platform/playback/text_renderer.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/playback/nearest_scale.h"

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
  return {.cursor_on = half_periods % 2 == 0, .characters_on = half_periods % 4 < 2};
}

void RenderTextIndices(const CellGrid& cells, int cursor_column, int cursor_row, BlinkPhase blink,
                       uint8_t* pixels, int pitch) {
  const bool cursor_shown = blink.cursor_on && cursor_column >= 1 &&
                            cursor_column <= kTextColumns && cursor_row >= 1 &&
                            cursor_row <= kTextRows;

  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const size_t at = static_cast<size_t>(row * kTextColumns + column) * 2;
      const uint8_t attribute = cells[at + 1];
      const uint8_t background = (attribute >> 4) & 7;
      const bool hidden = (attribute & 0x80) != 0 && !blink.characters_on;
      const uint8_t foreground = hidden ? background : attribute & 15;
      const Glyph& glyph = kCp437Glyphs[cells[at]];
      const bool cursor_here = cursor_shown && column == cursor_column - 1 && row == cursor_row - 1;

      for (int y = 0; y < kGlyphHeight; ++y) {
        uint8_t bits = glyph[y];
        // The cursor shows in the character's own foreground, blinking or not.
        uint8_t ink = foreground;
        if (cursor_here && y >= kCursorFirstRow && y <= kCursorLastRow) {
          bits = 0xFF;
          ink = attribute & 15;
        }
        uint8_t* out =
            pixels + static_cast<ptrdiff_t>(row * kGlyphHeight + y) * pitch + column * kGlyphWidth;
        for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits & (0x80 >> x)) ? ink : background;
      }
    }
  }
}

namespace {

// Scales a picture of width x height to out_width x out_height, nearest pixel.
// Each output row is made once per source row through `colour(x, y)`; an
// output row made from the same source row as the one above it is a copy.
template <typename Colour>
void ScaleNearest(int width, int height, Colour colour, uint32_t* pixels, int pitch, int out_width,
                  int out_height) {
  std::vector<int> column_map(static_cast<size_t>(out_width));
  MapNearestSources(width, column_map);
  int made_from = -1;  // the source row the previous output row was made from
  for (int y = 0; y < out_height; ++y) {
    uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    const int from = NearestSource(y, height, out_height);
    if (from == made_from) {
      std::memcpy(row, row - pitch, static_cast<size_t>(out_width) * sizeof(uint32_t));
      continue;
    }
    for (int x = 0; x < out_width; ++x) row[x] = colour(column_map[x], from);
    made_from = from;
  }
}

}  // namespace

void RenderSurface(const PixelSurface& surface, uint32_t* pixels, int pitch, int out_width,
                   int out_height) {
  if (surface.width <= 0 || surface.height <= 0 || out_width <= 0 || out_height <= 0 ||
      surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
    return;
  }
  std::array<uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = PackArgb(surface.palette[i]);
  const uint8_t* in = surface.pixels.data();
  const int width = surface.width;
  ScaleNearest(
      width, surface.height, [&](int x, int y) { return colours[in[y * width + x] & 15]; }, pixels,
      pitch, out_width, out_height);
}

}  // namespace kalmir
