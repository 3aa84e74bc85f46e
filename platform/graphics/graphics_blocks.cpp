// Decoding the driver and font blocks into what the graphics layer registers.
#include "platform/graphics/graphics_blocks.h"

#include <algorithm>

namespace kalmir {
namespace {

// The largest surface side a driver block may ask for.
constexpr int kMaxSurfaceSide = 4096;

}  // namespace

bool DecodeDriverBlock(std::span<const uint8_t> b, RegisteredDriver& out) {
  // The exact size comes first, so the checksum and every fixed offset up to byte 57 stay inside
  // the block; a changed byte anywhere then fails the CRC before any field is read.
  if (b.size() != kDriverBlockSize || !ChecksumHolds(b)) return false;
  if (!std::equal(kDriverMagic.begin(), kDriverMagic.end(), b.begin())) return false;
  if (b[4] != kBlockVersion) return false;
  // The codes match AdapterCode in the header; 0, which AdapterCode gives for kNone, is refused
  // here.
  switch (b[5]) {
    case 1:
      out.adapter = Adapter::kCga;
      break;
    case 2:
      out.adapter = Adapter::kEgaVga;
      break;
    case 3:
      out.adapter = Adapter::kHercules;
      break;
    default:
      return false;
  }
  out.width = ReadLittle16(b, 6);
  out.height = ReadLittle16(b, 8);
  // The 4096 bound caps the surface OpenGraphics allocates at 4096 × 4096 pixels.
  if (out.width < 1 || out.height < 1 || out.width > kMaxSurfaceSide ||
      out.height > kMaxSurfaceSide) {
    return false;
  }
  // Colour i takes bytes 10 + 3i to 12 + 3i, so colour 15 ends at byte 57, just before the CRC.
  for (size_t i = 0; i < 16; ++i) out.palette[i] = {b[10 + 3 * i], b[11 + 3 * i], b[12 + 3 * i]};
  return true;
}

int16_t DecodeFontBlock(std::span<const uint8_t> b, RegisteredFont& out) {
  if (b.size() < kFontHeaderSize + kBlockChecksumSize || !ChecksumHolds(b)) {
    return kGraphicsInvalidFont;
  }
  if (!std::equal(kFontMagic.begin(), kFontMagic.end(), b.begin()) || b[4] != kBlockVersion) {
    return kGraphicsInvalidFont;
  }
  int number = b[5];
  // The number indexes Graphics::fonts, which has five slots, so 1..4 keeps it in range.
  if (number < kTriplexFont || number > kGothicFont) return kGraphicsInvalidFontNumber;
  size_t first_char = b[6];
  size_t count = b[7];
  size_t points = ReadLittle16(b, 10);
  size_t glyph_table = kFontHeaderSize;
  size_t point_table = glyph_table + kFontGlyphEntrySize * count;
  // The size must match exactly: with n = 95 and p = 1000, the points start at 12 + 380 = 392 and
  // the block is 392 + 2000 + 4 = 2396 bytes.
  if (count == 0 || first_char + count > 256 ||
      b.size() != point_table + 2 * points + kBlockChecksumSize) {
    return kGraphicsInvalidFont;
  }
  // On a later failure, `out` stays partly filled with present false, and RegisterFontBlock does
  // not store it.
  out = RegisteredFont{};
  out.cap_top = static_cast<int8_t>(b[8]);
  out.baseline = static_cast<int8_t>(b[9]);
  out.first_char = static_cast<uint8_t>(first_char);
  out.glyphs.resize(count);
  for (size_t c = 0; c < count; ++c) {
    size_t entry = glyph_table + kFontGlyphEntrySize * c;
    StrokeGlyph& g = out.glyphs[c];
    g.left = static_cast<int8_t>(b[entry]);
    g.right = static_cast<int8_t>(b[entry + 1]);
    size_t begin = ReadLittle16(b, entry + 2);
    // A glyph's points run up to the next glyph's first point; the last glyph's run up to p.
    size_t end = c + 1 < count ? ReadLittle16(b, entry + kFontGlyphEntrySize + 2) : points;
    if (g.left > g.right || begin > end || end > points) return kGraphicsInvalidFont;
    std::vector<std::array<int8_t, 2>> stroke;
    for (size_t p = begin; p < end; ++p) {
      auto x = static_cast<int8_t>(b[point_table + 2 * p]);
      auto y = static_cast<int8_t>(b[point_table + 2 * p + 1]);
      // A lift only closes a stroke that has points, so repeated or leading lifts add no empty
      // stroke.
      if (x == kPenUp && y == kPenUp) {
        if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
        stroke.clear();
      } else if (x == kPenUp || y == kPenUp) {
        return kGraphicsInvalidFont;
      } else {
        stroke.push_back({x, y});
      }
    }
    if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
  }
  out.present = true;
  return static_cast<int16_t>(number);
}

}  // namespace kalmir
