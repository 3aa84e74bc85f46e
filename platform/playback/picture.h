// What a display shows, as a palette-indexed picture, and the changes from one
// picture to the next in tiles of 8x8 pixels.
//
// The program's thread turns each picture it shows into a PictureChange: the
// tiles that differ from the picture before, stamped with the moment it was
// shown. A display applies the changes in order and redraws only the tiles
// they touched, scaled to its output. Both the text screen (its glyphs drawn
// into indices of the text palette) and the graphics surface are pictures.
//
// Free of any window system, so the tests check every step pixel for pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

inline constexpr int kTileBytes = kTileSize * kTileSize;

// A palette-indexed picture with one "changed" mark per tile.
struct Picture {
  int width = 0, height = 0;
  // Tile by tile, each tile's 64 pixels row by row, so that a tile is one
  // cache line: pixel (x, y) at PixelIndex. Pixels past the edge of a
  // partial tile are 0.
  std::vector<uint8_t> pixels;
  std::array<Rgb, 16> palette{};
  // One per tile, row by row: its pixels changed since drawn, bit y*8+x; a
  // tile with any bit set is to be redrawn.
  std::vector<uint64_t> changed;
};

// Where pixel (x, y) of a width-wide Picture lies in its `pixels`.
inline size_t PixelIndex(int width, int x, int y) {
  return (static_cast<size_t>(y / 8) * ((width + 7) / 8) + x / 8) * 64 + (y % 8) * 8 + x % 8;
}

// Makes `p` a width x height picture of index 0 with every tile marked.
void ResetPicture(Picture& p, int width, int height, const std::array<Rgb, 16>& palette);

// The tiles of one picture that differ from the picture before, stamped.
struct PictureChange {
  bool whole = false;  // a new size or palette: every tile follows
  int width = 0, height = 0;
  std::array<Rgb, 16> palette{};
  std::vector<uint32_t> tiles;  // tile numbers, row by row
  std::vector<uint8_t> data;    // kTileBytes a tile, rows of 8; outside the picture 0
};

// Compares `next` (width x height indices) with `shown`, records the differing
// tiles in `change` (cleared first) and copies them into `shown`, which then
// equals `next`, with those tiles marked. A size or palette that differs
// from `shown` gives a whole change. Returns whether anything differs.
bool DiffPicture(Picture& shown, const uint8_t* next, int width, int height,
                 const std::array<Rgb, 16>& palette, PictureChange& change);

// What the program's side remembers of the pictures it has sent: a hash of
// each tile's pixels rather than the pixels, so that finding what changed
// reads only the tiles just drawn, which are in the cache, and one word a
// tile besides.
struct SentPicture {
  int width = 0, height = 0;
  std::array<Rgb, 16> palette{};
  std::vector<uint64_t> tile_hash;      // of the pixels of each tile
  bool track_identity = false;          // keep `identity` (for the timeline log)
  std::vector<uint64_t> tile_identity;  // TileIdentity of each tile
  uint64_t identity = 0;                // PictureIdentity of the picture sent
};

// As DiffPicture, for the program's side: records in `change` the tiles of
// `next` whose pixels differ from what `sent` remembers, and remembers them.
// With `touched` (one mark per tile, as PixelSurface::touched) only the
// marked tiles are looked at.
bool DiffSent(SentPicture& sent, const uint8_t* next, int width, int height,
              const std::array<Rgb, 16>& palette, PictureChange& change,
              const std::vector<uint8_t>* touched = nullptr);

// Applies `change` to `p`, marking the tiles it carries.
void ApplyChange(Picture& p, const PictureChange& change);

// An identity of what a picture shows: which pixels are drawn (index not 0),
// combined over the tiles so that a change updates it tile by tile. Pictures
// that look alike in their drawn pixels have equal identities, whichever way
// the identity was reached.
uint64_t TileIdentity(uint32_t tile, const uint8_t* pixels, int stride, int columns, int rows);
uint64_t PictureIdentity(const uint8_t* pixels, int width, int height);

// The rectangle, in output pixels, that shows source pixels [x0, x1) x [y0,
// y1) when a width x height picture is scaled to out_width x out_height,
// nearest pixel.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};
PixelRect ScaledRect(int x0, int y0, int x1, int y1, int width, int height, int out_width,
                     int out_height);

// Where each source column and row starts in the output, for one scaling:
// source x covers output columns [x_first[x], x_first[x + 1]).
struct ScaleMap {
  int width = 0, height = 0, out_width = 0, out_height = 0;
  std::vector<int> x_first, y_first;
};

// Draws the changed pixels of the marked tiles of `p` into `out` (out_width
// x out_height pixels of 32 bits, `pitch` pixels a row, each palette index
// looked up in `colours`), clears the marks and appends the rectangles that
// hold them, in output pixels, to `drawn`: one per run of marked tiles in a
// tile row. Only changed pixels are written, so a thin line costs its own
// pixels, not its tiles'. A picture marked all over is drawn row by row
// instead, as one rectangle. `map` is the caller's, kept between calls.
void DrawChangedTiles(Picture& p, const std::array<uint32_t, 16>& colours, uint32_t* out, int pitch,
                      int out_width, int out_height, std::vector<PixelRect>& drawn, ScaleMap& map);

// Marks every tile of `p` and every pixel in it as changed: all is drawn anew.
void MarkAllChanged(Picture& p);

// Whether any pixel of `p` changed since drawn.
bool AnyChanged(const Picture& p);

}  // namespace kalmir
