// The block formats in which the graphics layer takes its drivers and fonts.
//
// Both are byte strings held in memory; every integer is little-endian and
// every block ends in the CRC-32 (the common reflected polynomial 0xEDB88320)
// of all the bytes before it, so a damaged block is refused.
//
// Driver block, 62 bytes:
//   0   4  magic "KDRV"
//   4   1  format version, 1
//   5   1  adapter served: 1 CGA, 2 EGA/VGA, 3 Hercules
//   6   2  surface width in pixels
//   8   2  surface height in pixels
//  10  48  palette: 16 colours of red, green, blue
//  58   4  CRC-32 of bytes 0..57
//
// Font block, 16 + 4n + 2p bytes for n characters and p points:
//   0   4  magic "KFNT"
//   4   1  format version, 1
//   5   1  font number, 1..4
//   6   1  first character code
//   7   1  n, the number of characters
//   8   1  cap top: y of the top of a capital, signed, in font units
//   9   1  baseline: y of the baseline, signed
//  10   2  p, the number of points of all characters
//  12  4n  per character: left edge (signed), right edge (signed), index of
//          its first point (2 bytes); its points run to the next character's
//  ..  2p  points: x then y, signed, in font units (y downwards); the pair
//          (-128, -128) lifts the pen between two strokes of a character
//  ..   4  CRC-32 of all bytes before
//
// Encoding lives here, header-only, so the build-time font converter uses the
// same code as the tests without linking the program; decoding, which only the
// graphics layer does, is in graphics_blocks.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics/graphics.h"

namespace kalmir {

inline constexpr std::array<uint8_t, 4> kDriverMagic = {'K', 'D', 'R', 'V'};
inline constexpr std::array<uint8_t, 4> kFontMagic = {'K', 'F', 'N', 'T'};
inline constexpr uint8_t kBlockVersion = 1;
inline constexpr size_t kDriverBlockSize = 62;
inline constexpr size_t kFontHeaderSize = 12;
inline constexpr size_t kFontGlyphEntrySize = 4;
inline constexpr size_t kBlockChecksumSize = 4;
inline constexpr int8_t kPenUp = -128;  // both coordinates of a pen lift

// Adapter codes in a driver block.
constexpr uint8_t AdapterCode(Adapter a) {
  switch (a) {
    case Adapter::kCga:
      return 1;
    case Adapter::kEgaVga:
      return 2;
    case Adapter::kHercules:
      return 3;
    case Adapter::kNone:
      break;
  }
  return 0;
}

constexpr uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

constexpr uint32_t ReadLittle32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}
constexpr uint16_t ReadLittle16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Whether the last four bytes are the CRC-32 of the ones before.
constexpr bool ChecksumHolds(std::span<const uint8_t> block) {
  if (block.size() < kBlockChecksumSize) return false;
  size_t body = block.size() - kBlockChecksumSize;
  return Crc32(block.first(body)) == ReadLittle32(block, body);
}

constexpr std::array<uint8_t, kDriverBlockSize> EncodeDriverBlock(
    Adapter adapter, uint16_t width, uint16_t height, const std::array<Rgb, 16>& palette) {
  std::array<uint8_t, kDriverBlockSize> b{};
  for (size_t i = 0; i < 4; ++i) b[i] = kDriverMagic[i];
  b[4] = kBlockVersion;
  b[5] = AdapterCode(adapter);
  b[6] = static_cast<uint8_t>(width);
  b[7] = static_cast<uint8_t>(width >> 8);
  b[8] = static_cast<uint8_t>(height);
  b[9] = static_cast<uint8_t>(height >> 8);
  for (size_t i = 0; i < 16; ++i) {
    b[10 + 3 * i] = palette[i].r;
    b[11 + 3 * i] = palette[i].g;
    b[12 + 3 * i] = palette[i].b;
  }
  uint32_t crc = Crc32(std::span<const uint8_t>(b).first(kDriverBlockSize - kBlockChecksumSize));
  for (size_t i = 0; i < 4; ++i) b[58 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return b;
}

// Encodes a font; its glyphs are the characters from `font.first_char` on.
// Coordinates of -128 cannot be stored (they mark a pen lift).
inline std::vector<uint8_t> EncodeFontBlock(const RegisteredFont& font, uint8_t number) {
  std::vector<uint8_t> b(kFontMagic.begin(), kFontMagic.end());
  size_t points = 0;
  for (const StrokeGlyph& g : font.glyphs) {
    for (const auto& stroke : g.strokes) points += stroke.size();
    if (!g.strokes.empty()) points += g.strokes.size() - 1;  // pen lifts between strokes
  }
  auto put16 = [&b](size_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  b.push_back(kBlockVersion);
  b.push_back(number);
  b.push_back(font.first_char);
  b.push_back(static_cast<uint8_t>(font.glyphs.size()));
  b.push_back(static_cast<uint8_t>(font.cap_top));
  b.push_back(static_cast<uint8_t>(font.baseline));
  put16(points);
  size_t first_point = 0;
  for (const StrokeGlyph& g : font.glyphs) {
    b.push_back(static_cast<uint8_t>(g.left));
    b.push_back(static_cast<uint8_t>(g.right));
    put16(first_point);
    for (const auto& stroke : g.strokes) first_point += stroke.size();
    if (!g.strokes.empty()) first_point += g.strokes.size() - 1;
  }
  for (const StrokeGlyph& g : font.glyphs) {
    for (size_t s = 0; s < g.strokes.size(); ++s) {
      if (s > 0) {
        b.push_back(static_cast<uint8_t>(kPenUp));
        b.push_back(static_cast<uint8_t>(kPenUp));
      }
      for (const auto& p : g.strokes[s]) {
        b.push_back(static_cast<uint8_t>(p[0]));
        b.push_back(static_cast<uint8_t>(p[1]));
      }
    }
  }
  uint32_t crc = Crc32(b);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return b;
}

// Decodes a driver block into `out`; false when the block is damaged or asks
// for what no surface can be.
bool DecodeDriverBlock(std::span<const uint8_t> block, RegisteredDriver& out);

// Decodes a font block into `out`; returns the font number, or a negative
// result code of the graphics layer.
int16_t DecodeFontBlock(std::span<const uint8_t> block, RegisteredFont& out);

}  // namespace kalmir
