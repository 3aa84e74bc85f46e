/*
 * Keeps a palette-indexed picture as tiles of 8 by 8 one-byte pixels, each tile with a dirty flag
 * and a 64-bit mask of changed pixels. On the sending side DiffPicture compares a new frame with
 * the shown picture and copies out the tiles that differ; on the receiving side ApplyChange lays
 * the same tiles in. Both write through ReplaceTile, which sets the masks and flags and can keep
 * an XOR identity that depends only on which pixels are nonzero. DrawChangedTiles then paints only
 * the changed pixels, scaled, and clears the flags.
 */
#include "platform/picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kalmir {

// Rounds up, so a partial tile at the edge counts: with 8-pixel tiles a width of 20 gives 3.
int TilesAcross(int width) {
  return (width + kTileSize - 1) / kTileSize;
}
int TilesDown(int height) {
  return (height + kTileSize - 1) / kTileSize;
}

void ResetPicture(Picture& p, int width, int height, const std::array<Rgb, 16>& palette) {
  p.width = width;
  p.height = height;
  p.palette = palette;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  // Every tile is marked dirty with all its pixels changed, so the next draw repaints everything;
  // all-zero pixels make an identity of 0 correct.
  p.dirty.assign(static_cast<size_t>(TilesAcross(width)) * TilesDown(height), 1);
  p.changed.assign(p.dirty.size(), ~uint64_t{0});
  p.identity = 0;
}

void MarkAllChanged(Picture& p) {
  std::fill(p.dirty.begin(), p.dirty.end(), 1);
  std::fill(p.changed.begin(), p.changed.end(), ~uint64_t{0});
}

namespace {

bool SamePalette(const std::array<Rgb, 16>& a, const std::array<Rgb, 16>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
  }
  return true;
}

// Copies tile (tx, ty) of a width x height picture into 64 bytes, 0 outside it.
void CopyTileOut(const uint8_t* pixels, int width, int height, int tx, int ty, uint8_t* tile) {
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  const int columns = std::min(kTileSize, width - x0);
  const int rows = std::min(kTileSize, height - y0);
  // A tile cut by the right or bottom edge is cleared first, so its part outside the picture is 0.
  if (columns < kTileSize || rows < kTileSize) std::memset(tile, 0, kTileBytes);
  for (int y = 0; y < rows; ++y) {
    std::memcpy(tile + y * kTileSize, pixels + static_cast<size_t>(y0 + y) * width + x0,
                static_cast<size_t>(columns));
  }
}

uint64_t IdentityOfTile(const Picture& p, int tx, int ty) {
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  return TileIdentity(static_cast<uint32_t>(ty * TilesAcross(p.width) + tx),
                      p.pixels.data() + static_cast<size_t>(y0) * p.width + x0, p.width,
                      std::min(kTileSize, p.width - x0), std::min(kTileSize, p.height - y0));
}

// One bit for each of the eight bytes of `v` that is not 0, byte 0 in bit 0.
uint64_t NonZeroBytes(uint64_t v) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  // Adding 0x7F to each byte's low seven bits carries into bit 7 when any of them is set; OR-ing
  // in v catches a set top bit, and the mask keeps only bit 7 of each byte.
  const uint64_t lit = (((v & low7) + low7) | v) & ~low7;
  // Each flag, moved to its byte's bit 0, is gathered by the multiplication into the top byte in
  // byte order, and the shift by 56 brings that byte down.
  return (lit >> 7) * 0x0102040810204080ull >> 56;
}

// Replaces tile (tx, ty) of `p` by `tile`, noting which pixels changed and
// keeping the identity up to date.
void ReplaceTile(Picture& p, int tx, int ty, const uint8_t* tile) {
  // The tile's old identity is XORed out here and its new one in after the copy, so the picture's
  // identity stays the XOR of all tile identities, as PictureIdentity computes it.
  if (p.track_identity) p.identity ^= IdentityOfTile(p, tx, ty);
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  const int columns = std::min(kTileSize, p.width - x0);
  const int rows = std::min(kTileSize, p.height - y0);
  uint64_t changed = 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = p.pixels.data() + static_cast<size_t>(y0 + y) * p.width + x0;
    uint64_t before = 0, after = 0;
    std::memcpy(&before, row, static_cast<size_t>(columns));
    std::memcpy(&after, tile + y * kTileSize, static_cast<size_t>(columns));
    // Row y of the tile owns bits 8y to 8y+7, one bit per column.
    changed |= NonZeroBytes(before ^ after) << (y * 8);
    std::memcpy(row, tile + y * kTileSize, static_cast<size_t>(columns));
  }
  if (p.track_identity) p.identity ^= IdentityOfTile(p, tx, ty);
  const size_t t = static_cast<size_t>(ty) * TilesAcross(p.width) + tx;
  // Bits are OR-ed in so that changes not yet drawn are kept; a tile rewritten with identical
  // pixels is not marked dirty.
  p.changed[t] |= changed;
  if (changed != 0) p.dirty[t] = 1;
}

bool TileDiffers(const uint8_t* a, const uint8_t* b, int width, int height, int tx, int ty) {
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  const int columns = std::min(kTileSize, width - x0);
  const int rows = std::min(kTileSize, height - y0);
  for (int y = 0; y < rows; ++y) {
    const size_t at = static_cast<size_t>(y0 + y) * width + x0;
    if (std::memcmp(a + at, b + at, static_cast<size_t>(columns)) != 0) return true;
  }
  return false;
}

}  // namespace

bool DiffPicture(Picture& shown, const uint8_t* next, int width, int height,
                 const std::array<Rgb, 16>& palette, PictureChange& change,
                 const std::vector<uint8_t>* touched) {
  change.tiles.clear();
  change.data.clear();
  change.width = width;
  change.height = height;
  change.palette = palette;
  // A new size or palette resends the whole picture: the shown picture is reset and every tile
  // counts as differing.
  change.whole =
      shown.width != width || shown.height != height || !SamePalette(shown.palette, palette);
  if (change.whole) ResetPicture(shown, width, height, palette);
  const int across = TilesAcross(width), down = TilesDown(height);
  // Called at every wait of the graphics stages, so it compares eight bytes
  // at a time and looks at a tile's pixels only where a row differs.
  std::vector<uint8_t>& differs = change.scratch;
  // In the whole case these marks stay 1 for every row, since neither branch below runs.
  differs.assign(static_cast<size_t>(across), change.whole ? 1 : 0);
  if (touched != nullptr && touched->size() != static_cast<size_t>(across) * down) {
    touched = nullptr;  // not kept for this size: compare everything
  }
  for (int ty = 0; ty < down; ++ty) {
    if (!change.whole && touched != nullptr) {
      // Only the tiles that drawing wrote to can differ.
      const uint8_t* marks = touched->data() + static_cast<size_t>(ty) * across;
      for (int tx = 0; tx < across; ++tx) {
        differs[tx] = marks[tx] && TileDiffers(shown.pixels.data(), next, width, height, tx, ty);
      }
    } else if (!change.whole) {
      std::fill(differs.begin(), differs.end(), 0);
      const int rows = std::min(kTileSize, height - ty * kTileSize);
      for (int y = 0; y < rows; ++y) {
        const size_t at = static_cast<size_t>(ty * kTileSize + y) * width;
        const uint8_t* a = shown.pixels.data() + at;
        const uint8_t* b = next + at;
        int x = 0;
        // Each whole tile's span of the row is compared as one eight-byte word; a remainder
        // narrower than a tile is compared with memcmp below.
        for (; x + kTileSize <= width; x += kTileSize) {
          uint64_t wa, wb;
          std::memcpy(&wa, a + x, sizeof wa);
          std::memcpy(&wb, b + x, sizeof wb);
          if (wa != wb) differs[x / kTileSize] = 1;
        }
        if (x < width && std::memcmp(a + x, b + x, static_cast<size_t>(width - x)) != 0) {
          differs[x / kTileSize] = 1;
        }
      }
    }
    for (int tx = 0; tx < across; ++tx) {
      if (!differs[tx]) continue;
      // Tile numbers and their bytes are appended in step, so ApplyChange finds the i-th tile's
      // pixels at i times kTileBytes.
      change.tiles.push_back(static_cast<uint32_t>(ty * across + tx));
      change.data.resize(change.data.size() + kTileBytes);
      uint8_t* tile = change.data.data() + change.data.size() - kTileBytes;
      CopyTileOut(next, width, height, tx, ty, tile);
      // The shown picture takes the new tile at once, so the next call compares against what was
      // sent.
      ReplaceTile(shown, tx, ty, tile);
    }
  }
  return !change.tiles.empty();
}

void ApplyChange(Picture& p, const PictureChange& change) {
  // A whole change, or a size unlike this picture's, rebuilds it before the tiles are laid in.
  if (change.whole || p.width != change.width || p.height != change.height) {
    ResetPicture(p, change.width, change.height, change.palette);
  }
  const int across = TilesAcross(p.width);
  for (size_t i = 0; i < change.tiles.size(); ++i) {
    const uint32_t t = change.tiles[i];
    // Tile numbers beyond this picture's tile count are skipped.
    if (t >= p.dirty.size()) continue;
    ReplaceTile(p, static_cast<int>(t) % across, static_cast<int>(t) / across,
                change.data.data() + i * kTileBytes);
  }
}

uint64_t TileIdentity(uint32_t tile, const uint8_t* pixels, int stride, int columns, int rows) {
  // 64 drawn-or-not bits, mixed with the tile's number by splitmix64's
  // finaliser.
  uint64_t bits = 0;
  for (int y = 0; y < rows; ++y) {
    uint64_t row = 0;
    std::memcpy(&row, pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(columns));
    bits |= NonZeroBytes(row) << (y * 8);
  }
  if (bits == 0) return 0;  // blank tiles add nothing, so a blank picture is 0
  uint64_t z = bits + 0x9E3779B97F4A7C15ull * (uint64_t{tile} + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Computes from scratch the value that ReplaceTile keeps up to date tile by tile, for a plain
// array of pixels.
uint64_t PictureIdentity(const uint8_t* pixels, int width, int height) {
  uint64_t identity = 0;
  const int across = TilesAcross(width), down = TilesDown(height);
  for (int ty = 0; ty < down; ++ty) {
    for (int tx = 0; tx < across; ++tx) {
      const int x0 = tx * kTileSize, y0 = ty * kTileSize;
      identity ^= TileIdentity(static_cast<uint32_t>(ty * across + tx),
                               pixels + static_cast<size_t>(y0) * width + x0, width,
                               std::min(kTileSize, width - x0), std::min(kTileSize, height - y0));
    }
  }
  return identity;
}

namespace {
// The first output position whose nearest source position is `source` or more.
int FirstOutput(int source, int size, int out_size) {
  // Rounds source times out_size over size up: scaling 640 to 1280, source 3 starts at output 6
  // and source 4 at 8, so pixel 3 fills outputs 6 and 7; shrinking 640 to 320, sources 1 and 2
  // both start at 1, so pixel 1 gets no output.
  return static_cast<int>((int64_t{source} * out_size + size - 1) / size);
}
}  // namespace

PixelRect ScaledRect(int x0, int y0, int x1, int y1, int width, int height, int out_width,
                     int out_height) {
  // The output rectangle covering source columns x0 up to x1 and rows y0 up to y1, the far edges
  // excluded.
  const int ox0 = FirstOutput(x0, width, out_width), ox1 = FirstOutput(x1, width, out_width);
  const int oy0 = FirstOutput(y0, height, out_height), oy1 = FirstOutput(y1, height, out_height);
  return {ox0, oy0, ox1 - ox0, oy1 - oy0};
}

void DrawChangedTiles(Picture& p, const std::array<uint32_t, 16>& colours, uint32_t* out, int pitch,
                      int out_width, int out_height, std::vector<PixelRect>& drawn, ScaleMap& map) {
  // For an empty picture or output nothing is drawn and no flag is cleared.
  if (p.width <= 0 || p.height <= 0 || out_width <= 0 || out_height <= 0) return;
  // The output ranges of each pixel are rebuilt only when a size changes; the extra entry gives
  // the last pixel its far edge.
  if (map.width != p.width || map.height != p.height || map.out_width != out_width ||
      map.out_height != out_height) {
    map = {p.width, p.height, out_width, out_height, {}, {}};
    map.x_first.resize(static_cast<size_t>(p.width) + 1);
    map.y_first.resize(static_cast<size_t>(p.height) + 1);
    for (int x = 0; x <= p.width; ++x) map.x_first[x] = FirstOutput(x, p.width, out_width);
    for (int y = 0; y <= p.height; ++y) map.y_first[y] = FirstOutput(y, p.height, out_height);
  }
  const int across = TilesAcross(p.width), down = TilesDown(p.height);
  for (int ty = 0; ty < down; ++ty) {
    const size_t row_of_tiles = static_cast<size_t>(ty) * across;
    for (int tx = 0; tx < across;) {
      if (!p.dirty[row_of_tiles + tx]) {
        ++tx;
        continue;
      }
      // A run of neighbouring dirty tiles in one tile row is drawn and reported as one rectangle.
      const int first = tx;
      for (; tx < across && p.dirty[row_of_tiles + tx]; ++tx) {
        const size_t t = row_of_tiles + tx;
        p.dirty[t] = 0;
        uint64_t bits = p.changed[t];
        p.changed[t] = 0;
        while (bits != 0) {
          const int bit = std::countr_zero(bits);
          bits &= bits - 1;
          const int sx = tx * kTileSize + bit % 8, sy = ty * kTileSize + bit / 8;
          // Bits of a cut edge tile that lie outside the picture are skipped.
          if (sx >= p.width || sy >= p.height) continue;
          // Only the low four bits of a pixel pick its colour from the 16.
          const uint32_t colour = colours[p.pixels[static_cast<size_t>(sy) * p.width + sx] & 15];
          for (int oy = map.y_first[sy]; oy < map.y_first[sy + 1]; ++oy) {
            uint32_t* row = out + static_cast<ptrdiff_t>(oy) * pitch;
            for (int ox = map.x_first[sx]; ox < map.x_first[sx + 1]; ++ox) row[ox] = colour;
          }
        }
      }
      // The run's right and bottom edges are clipped to the picture before scaling.
      const PixelRect r = ScaledRect(
          first * kTileSize, ty * kTileSize, std::min(tx * kTileSize, p.width),
          std::min((ty + 1) * kTileSize, p.height), p.width, p.height, out_width, out_height);
      // An empty rectangle, as shrinking can give, is not reported.
      if (r.w > 0 && r.h > 0) drawn.push_back(r);
    }
  }
}

}  // namespace kalmir
