/*
 * Keeps palette-indexed pictures in 8x8 tiles and passes them on as tile changes. DiffPicture
 * checks a row-major picture against a full tiled copy, and DiffSent checks it against one hash
 * per tile; both fill a PictureChange. ApplyChange writes that change into a tiled Picture and
 * marks each pixel it changes. DrawChangedTiles then paints only the marked pixels, scaled through
 * FirstOutput, and clears the marks. TileIdentity and PictureIdentity give an XOR-combined
 * fingerprint of which pixels are drawn.
 */
#include "platform/playback/picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/playback/nearest_scale.h"

namespace kalmir {

void ResetPicture(Picture& p, int width, int height, const std::array<Rgb, 16>& palette) {
  p.width = width;
  p.height = height;
  p.palette = palette;
  const size_t tiles = static_cast<size_t>(TilesAcross(width)) * TilesDown(height);
  p.pixels.assign(tiles * kTileBytes, 0);
  // Even bits for pixels past the edge are set: an all-ones mark on every tile sends
  // DrawChangedTiles down its whole-picture path.
  p.changed.assign(tiles, ~uint64_t{0});
}

void MarkAllChanged(Picture& p) {
  std::fill(p.changed.begin(), p.changed.end(), ~uint64_t{0});
}

bool AnyChanged(const Picture& p) {
  return std::any_of(p.changed.begin(), p.changed.end(), [](uint64_t bits) { return bits != 0; });
}

namespace {

// A row of up to eight pixels as one word, pixel 0 in the low byte; the
// common whole row is one load the compiler inlines.
uint64_t LoadRow(const uint8_t* pixels, int columns) {
  uint64_t v = 0;
  // A partial row copies only its columns into the zeroed word, so bytes past the edge read as 0
  // and never count as a difference.
  if (columns == kTileSize) {
    std::memcpy(&v, pixels, sizeof v);
  } else {
    std::memcpy(&v, pixels, static_cast<size_t>(columns));
  }
  return v;
}

void StoreRow(uint8_t* pixels, uint64_t v, int columns) {
  if (columns == kTileSize) {
    std::memcpy(pixels, &v, sizeof v);
  } else {
    std::memcpy(pixels, &v, static_cast<size_t>(columns));
  }
}

// One bit for each of the eight bytes of `v` that is not 0, byte 0 in bit 0.
uint64_t NonZeroBytes(uint64_t v) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  // A byte's low seven bits plus 0x7F set its top bit exactly when they are non-zero, with no
  // carry out; or-ing in v catches a set top bit.
  const uint64_t lit = (((v & low7) + low7) | v) & ~low7;
  // The multiply gathers the eight top bits into the highest byte: v = 0x0000000000FF0001 has
  // bytes 0 and 2 non-zero and gives 0b101.
  return (lit >> 7) * 0x0102040810204080ull >> 56;
}

// Replaces tile (tx, ty) of `p` by `tile`, noting which pixels changed.
void ReplaceTile(Picture& p, int tx, int ty, const uint8_t* tile) {
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  const int columns = std::min(kTileSize, p.width - x0);
  const int rows = std::min(kTileSize, p.height - y0);
  uint64_t changed = 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = p.pixels.data() +
                   static_cast<size_t>(ty * TilesAcross(p.width) + tx) * kTileBytes + y * kTileSize;
    const uint64_t before = LoadRow(row, columns);
    const uint64_t after = LoadRow(tile + y * kTileSize, columns);
    // Row y's eight pixel bits land at bits y*8 to y*8+7, the layout of Picture::changed.
    changed |= NonZeroBytes(before ^ after) << (y * 8);
    StoreRow(row, after, columns);
  }
  const size_t t = static_cast<size_t>(ty) * TilesAcross(p.width) + tx;
  // Or-ed in, so changes not yet drawn stay marked until DrawChangedTiles clears them.
  p.changed[t] |= changed;
}

// Appends tile t, rows of eight pixels, to `change`.
void AppendTile(PictureChange& change, size_t t, const std::array<uint64_t, kTileSize>& rows) {
  change.tiles.push_back(static_cast<uint32_t>(t));
  const size_t end = change.data.size();
  // Always a full tile: rows past the bottom edge come from the zero-initialised array.
  change.data.resize(end + kTileBytes);
  std::memcpy(change.data.data() + end, rows.data(), kTileBytes);
}

// Compares tile (tx, ty) of `next` with `shown` in one pass over its rows;
// if it differs (or `always`), appends it to `change` and copies it into
// `shown`, noting which pixels changed.
void TakeTile(Picture& shown, const uint8_t* next, int tx, int ty, bool always,
              PictureChange& change) {
  const int width = shown.width;
  const int x0 = tx * kTileSize, y0 = ty * kTileSize;
  const int columns = std::min(kTileSize, width - x0);
  const int rows = std::min(kTileSize, shown.height - y0);
  const uint8_t* tile =
      shown.pixels.data() + static_cast<size_t>(ty * TilesAcross(width) + tx) * kTileBytes;
  std::array<uint64_t, kTileSize> after{};
  uint64_t differs = 0;
  for (int y = 0; y < rows; ++y) {
    // `next` is row-major with width as its stride, while `shown` is tiled, so each row is
    // gathered from the source.
    after[y] = LoadRow(next + static_cast<size_t>(y0 + y) * width + x0, columns);
    differs |= LoadRow(tile + y * kTileSize, columns) ^ after[y];
  }
  // After a whole change `shown` is all zeros, so `always` sends even tiles that are zero in
  // `next` too.
  if (differs == 0 && !always) return;
  AppendTile(change, static_cast<size_t>(ty) * TilesAcross(width) + tx, after);
  ReplaceTile(shown, tx, ty, reinterpret_cast<const uint8_t*>(after.data()));
}

// Empties `change` for a picture of this size and palette; it is whole when
// they differ from what the other side has.
void StartChange(PictureChange& change, int width, int height, const std::array<Rgb, 16>& palette,
                 int had_width, int had_height, const std::array<Rgb, 16>& had_palette) {
  change.tiles.clear();
  change.data.clear();
  change.width = width;
  change.height = height;
  change.palette = palette;
  change.whole = had_width != width || had_height != height || had_palette != palette;
}

}  // namespace

bool DiffPicture(Picture& shown, const uint8_t* next, int width, int height,
                 const std::array<Rgb, 16>& palette, PictureChange& change) {
  StartChange(change, width, height, palette, shown.width, shown.height, shown.palette);
  // Resetting first gives `shown` the new layout before tiles are written into it, and marks every
  // tile.
  if (change.whole) ResetPicture(shown, width, height, palette);
  for (int ty = 0; ty < TilesDown(height); ++ty) {
    for (int tx = 0; tx < TilesAcross(width); ++tx) {
      TakeTile(shown, next, tx, ty, change.whole, change);
    }
  }
  return !change.tiles.empty();
}

bool DiffSent(SentPicture& sent, const uint8_t* next, int width, int height,
              const std::array<Rgb, 16>& palette, PictureChange& change,
              const std::vector<uint8_t>* touched) {
  StartChange(change, width, height, palette, sent.width, sent.height, sent.palette);
  const int across = TilesAcross(width), down = TilesDown(height);
  const size_t count = static_cast<size_t>(across) * down;
  if (change.whole) {
    sent.width = width;
    sent.height = height;
    sent.palette = palette;
    // Zeroed only to size the arrays; a whole change sends every tile whatever its hash.
    sent.tile_hash.assign(count, 0);
    sent.tile_identity.assign(count, 0);
    sent.identity = 0;
  }
  // A touched list of another size cannot be matched to these tiles, so every tile is hashed.
  if (touched != nullptr && touched->size() != count) touched = nullptr;
  for (int ty = 0; ty < down; ++ty) {
    const int rows = std::min(kTileSize, height - ty * kTileSize);
    for (int tx = 0; tx < across; ++tx) {
      const size_t t = static_cast<size_t>(ty) * across + tx;
      // Unmarked tiles are taken as unchanged, except in a whole change, where every tile must go.
      if (!change.whole && touched != nullptr && !(*touched)[t]) continue;
      const int x0 = tx * kTileSize, columns = std::min(kTileSize, width - x0);
      std::array<uint64_t, kTileSize> tile{};
      uint64_t hash = 0x243F6A8885A308D3ull;
      for (int y = 0; y < rows; ++y) {
        tile[y] = LoadRow(next + static_cast<size_t>(ty * kTileSize + y) * width + x0, columns);
        hash = (hash ^ tile[y]) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
      }
      // Equal hashes are taken as equal tiles.
      if (!change.whole && hash == sent.tile_hash[t]) continue;
      sent.tile_hash[t] = hash;
      AppendTile(change, t, tile);
      if (sent.track_identity) {
        const uint64_t id =
            TileIdentity(static_cast<uint32_t>(t), reinterpret_cast<const uint8_t*>(tile.data()),
                         kTileSize, kTileSize, kTileSize);
        // XOR out the tile's old identity and in the new one, keeping `identity` the XOR over all
        // tiles.
        sent.identity ^= sent.tile_identity[t] ^ id;
        sent.tile_identity[t] = id;
      }
    }
  }
  return !change.tiles.empty();
}

void ApplyChange(Picture& p, const PictureChange& change) {
  // A size mismatch also resets, so tile numbers index a picture of the change's layout.
  if (change.whole || p.width != change.width || p.height != change.height) {
    ResetPicture(p, change.width, change.height, change.palette);
  }
  const int across = TilesAcross(p.width);
  for (size_t i = 0; i < change.tiles.size(); ++i) {
    const uint32_t t = change.tiles[i];
    // Tile numbers past the picture are dropped rather than written out of range.
    if (t >= p.changed.size()) continue;
    ReplaceTile(p, static_cast<int>(t) % across, static_cast<int>(t) / across,
                change.data.data() + i * kTileBytes);
  }
}

uint64_t TileIdentity(uint32_t tile, const uint8_t* pixels, int stride, int columns, int rows) {
  // 64 drawn-or-not bits, mixed with the tile's number by splitmix64's
  // finaliser.
  uint64_t bits = 0;
  for (int y = 0; y < rows; ++y) {
    bits |= NonZeroBytes(LoadRow(pixels + static_cast<size_t>(y) * stride, columns)) << (y * 8);
  }
  if (bits == 0) return 0;  // blank tiles add nothing, so a blank picture is 0
  // Mixing in the tile's number makes one pattern in different tiles give different identities.
  uint64_t z = bits + 0x9E3779B97F4A7C15ull * (uint64_t{tile} + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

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

PixelRect ScaledRect(int x0, int y0, int x1, int y1, int width, int height, int out_width,
                     int out_height) {
  // Downscaling 640 to 320, source columns [8, 16) give FirstOutput 4 and 8, so the rectangle is 4
  // wide.
  const int ox0 = FirstOutput(x0, width, out_width), ox1 = FirstOutput(x1, width, out_width);
  const int oy0 = FirstOutput(y0, height, out_height), oy1 = FirstOutput(y1, height, out_height);
  return {ox0, oy0, ox1 - ox0, oy1 - oy0};
}

void DrawChangedTiles(Picture& p, const std::array<uint32_t, 16>& colours, uint32_t* out, int pitch,
                      int out_width, int out_height, std::vector<PixelRect>& drawn, ScaleMap& map) {
  // Nothing to draw; the marks stay set for a later call.
  if (p.width <= 0 || p.height <= 0 || out_width <= 0 || out_height <= 0) return;
  if (map.width != p.width || map.height != p.height || map.out_width != out_width ||
      map.out_height != out_height) {
    map = {p.width, p.height, out_width, out_height, {}, {}};
    // width + 1 entries, so x_first[sx + 1] closes the last column, and x_first[width] is
    // out_width.
    map.x_first.resize(static_cast<size_t>(p.width) + 1);
    map.y_first.resize(static_cast<size_t>(p.height) + 1);
    for (int x = 0; x <= p.width; ++x) map.x_first[x] = FirstOutput(x, p.width, out_width);
    for (int y = 0; y <= p.height; ++y) map.y_first[y] = FirstOutput(y, p.height, out_height);
  }
  const int across = TilesAcross(p.width), down = TilesDown(p.height);
  // Only all-ones marks on every tile choose this path; dense pixel marks still take the tile
  // path.
  if (std::all_of(p.changed.begin(), p.changed.end(),
                  [](uint64_t bits) { return bits == ~0ull; })) {
    // All of it (a first page, a window drawn anew): row by row, each
    // output row that shows the same source row as the one above copied.
    for (int sy = 0; sy < p.height; ++sy) {
      const int oy0 = map.y_first[sy], oy1 = map.y_first[sy + 1];
      // A downscale leaves some source rows without output rows.
      if (oy0 >= oy1) continue;
      uint32_t* row = out + static_cast<ptrdiff_t>(oy0) * pitch;
      for (int sx = 0; sx < p.width; ++sx) {
        const uint32_t colour = colours[p.pixels[PixelIndex(p.width, sx, sy)] & 15];
        for (int ox = map.x_first[sx]; ox < map.x_first[sx + 1]; ++ox) row[ox] = colour;
      }
      // After the column loop the first row covers all of out_width, so the other rows that show
      // this source row copy it.
      for (int oy = oy0 + 1; oy < oy1; ++oy) {
        std::copy(row, row + out_width, out + static_cast<ptrdiff_t>(oy) * pitch);
      }
    }
    std::fill(p.changed.begin(), p.changed.end(), 0);
    drawn.push_back({0, 0, out_width, out_height});
    return;
  }
  for (int ty = 0; ty < down; ++ty) {
    const size_t row_of_tiles = static_cast<size_t>(ty) * across;
    for (int tx = 0; tx < across;) {
      if (p.changed[row_of_tiles + tx] == 0) {
        ++tx;
        continue;
      }
      const int first = tx;
      for (; tx < across && p.changed[row_of_tiles + tx] != 0; ++tx) {
        const size_t t = row_of_tiles + tx;
        uint64_t bits = p.changed[t];
        p.changed[t] = 0;
        while (bits != 0) {
          const int bit = std::countr_zero(bits);
          // Clears the lowest set bit; bit 19, for example, is pixel x = 3, y = 2 of the tile.
          bits &= bits - 1;
          const int sx = tx * kTileSize + bit % 8, sy = ty * kTileSize + bit / 8;
          // Marks on edge tiles can cover pixels past the picture, which have no output.
          if (sx >= p.width || sy >= p.height) continue;
          const uint32_t colour = colours[p.pixels[t * kTileBytes + bit] & 15];
          for (int oy = map.y_first[sy]; oy < map.y_first[sy + 1]; ++oy) {
            uint32_t* row = out + static_cast<ptrdiff_t>(oy) * pitch;
            for (int ox = map.x_first[sx]; ox < map.x_first[sx + 1]; ++ox) row[ox] = colour;
          }
        }
      }
      // The run spans tiles `first` to tx - 1, clipped to the picture and scaled; a downscale can
      // leave it empty.
      const PixelRect r = ScaledRect(
          first * kTileSize, ty * kTileSize, std::min(tx * kTileSize, p.width),
          std::min((ty + 1) * kTileSize, p.height), p.width, p.height, out_width, out_height);
      if (r.w > 0 && r.h > 0) drawn.push_back(r);
    }
  }
}

}  // namespace kalmir
