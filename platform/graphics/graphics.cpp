// The graphics layer: registering drivers and fonts, opening and closing the
// surface, line rasterising with clipping, and stroked text.
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/graphics/graphics_blocks.h"

namespace kalmir {
namespace {

// Pixels per font unit at text sizes 1 to 10, in 64ths. Size 4 draws the fonts
// at their design scale (a capital 21 pixels high); size 2 keeps the Stage 1
// words inside the innermost tunnel rectangle of a 640x480 surface; size 10
// makes "REMEMBER" in SansSerif about 480 pixels wide, three quarters of it.
// From 4 up each size is about 1.19 times the one below, so that a zoom
// through the sizes grows evenly; below 4 the steps are about 1.8.
constexpr std::array<int64_t, 10> kSizeScale = {11, 20, 36, 64, 76, 91, 108, 129, 153, 183};
constexpr int64_t kScaleUnit = 64;
constexpr int kMaxSize = 10;
// Advance of a character outside the font when the font has no space either.
constexpr int kFallbackAdvance = 16;

__extension__ typedef __int128 Wide;

// Division rounding towards minus infinity, so that scaled coordinates keep
// their spacing on both sides of zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Marks the tile of (x, y) as written, for the backend.
void Touch(PixelSurface& s, int64_t x, int64_t y) {
  if (!s.touched.empty())
    s.touched[static_cast<size_t>((y / kTileSize) * TilesAcross(s.width) + x / kTileSize)] = 1;
}

void Plot(PixelSurface& s, int64_t x, int64_t y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.pixels[static_cast<size_t>(y * s.width + x)] = colour;
  Touch(s, x, y);
}

// Rasterises the line from (x0, y0) to (x1, y1) inclusive, clipped to the
// surface. The pixels are a function of the two endpoints alone, whichever
// comes first: along the major axis every coordinate gets one pixel, its minor
// coordinate the exact line's rounded half away from the lower major end. The
// walk starts at the surface's edge, so endpoints far outside cost nothing.
void RasteriseLine(PixelSurface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                   uint8_t colour) {
  bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
  if (x_major ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // a is the major coordinate, b the minor one.
  int64_t a0 = x_major ? x0 : y0, a1 = x_major ? x1 : y1;
  int64_t b0 = x_major ? y0 : x0, b1 = x_major ? y1 : x1;
  int64_t a_last = (x_major ? s.width : s.height) - 1;
  int64_t b_last = (x_major ? s.height : s.width) - 1;
  int64_t da = a1 - a0;
  int64_t db = std::abs(b1 - b0);
  int64_t b_step = b1 >= b0 ? 1 : -1;
  int64_t first = std::max<int64_t>(a0, 0), last = std::min(a1, a_last);
  if (first > last) return;
  if (da == 0) {
    if (b0 >= 0 && b0 <= b_last) x_major ? Plot(s, a0, b0, colour) : Plot(s, b0, a0, colour);
    return;
  }
  // b(a) = b0 + b_step * floor((2 (a - a0) db + da) / (2 da)), walked as a
  // quotient and remainder; the start may need more than 64 bits.
  Wide start = Wide{2} * (first - a0) * db + da;
  int64_t q = static_cast<int64_t>(start / (Wide{2} * da));
  int64_t r = static_cast<int64_t>(start % (Wide{2} * da));
  for (int64_t a = first; a <= last; ++a) {
    int64_t b = b0 + b_step * q;
    if (b >= 0 && b <= b_last) {
      s.pixels[static_cast<size_t>(x_major ? b * s.width + a : a * s.width + b)] = colour;
      x_major ? Touch(s, a, b) : Touch(s, b, a);
    }
    r += 2 * db;
    if (r >= 2 * da) {
      r -= 2 * da;
      ++q;
    }
  }
}

const RegisteredFont* ActiveFont(const Graphics& g) {
  if (g.lettering.font < kTriplexFont || g.lettering.font > kGothicFont) return nullptr;
  const RegisteredFont& f = g.fonts[static_cast<size_t>(g.lettering.font)];
  return f.present ? &f : nullptr;
}

const StrokeGlyph* GlyphOf(const RegisteredFont& f, uint8_t c) {
  size_t index = static_cast<size_t>(c) - f.first_char;
  return c >= f.first_char && index < f.glyphs.size() ? &f.glyphs[index] : nullptr;
}

// Advance of a character in font units; one outside the font advances as a space.
int64_t AdvanceUnits(const RegisteredFont& f, uint8_t c) {
  const StrokeGlyph* glyph = GlyphOf(f, c);
  if (glyph == nullptr) glyph = GlyphOf(f, ' ');
  return glyph != nullptr ? glyph->right - glyph->left : kFallbackAdvance;
}

int64_t TextUnits(const RegisteredFont& f, std::string_view text) {
  int64_t units = 0;
  for (char c : text) units += AdvanceUnits(f, static_cast<uint8_t>(c));
  return units;
}

int64_t Scale(const Graphics& g) {
  return kSizeScale[static_cast<size_t>(g.lettering.size - 1)];
}

bool NeedOpen(Graphics& g) {
  if (!g.open) g.result = kGraphicsNotInstalled;
  return g.open;
}

}  // namespace

int16_t RegisterDriverBlock(Graphics& g, std::span<const uint8_t> block) {
  RegisteredDriver driver;
  if (!DecodeDriverBlock(block, driver)) {
    g.result = kGraphicsInvalidDriver;
    return kGraphicsInvalidDriver;
  }
  // A driver for an adapter already served replaces the earlier one.
  auto same = std::find_if(g.drivers.begin(), g.drivers.end(),
                           [&](const RegisteredDriver& d) { return d.adapter == driver.adapter; });
  if (same != g.drivers.end()) {
    *same = driver;
    return static_cast<int16_t>(same - g.drivers.begin() + 1);
  }
  g.drivers.push_back(driver);
  return static_cast<int16_t>(g.drivers.size());
}

int16_t RegisterFontBlock(Graphics& g, std::span<const uint8_t> block) {
  RegisteredFont font;
  int16_t number = DecodeFontBlock(block, font);
  if (number < 0) {
    g.result = number;
    return number;
  }
  g.fonts[static_cast<size_t>(number)] = std::move(font);
  return number;
}

void OpenGraphics(Graphics& g, Adapter adapter) {
  if (adapter == Adapter::kNone) {
    g.result = kGraphicsNotDetected;
    return;
  }
  auto driver = std::find_if(g.drivers.begin(), g.drivers.end(),
                             [&](const RegisteredDriver& d) { return d.adapter == adapter; });
  if (driver == g.drivers.end()) {
    g.result = kGraphicsDriverNotFound;
    return;
  }
  g.surface.width = driver->width;
  g.surface.height = driver->height;
  g.surface.pixels.assign(static_cast<size_t>(driver->width) * driver->height, 0);
  g.surface.touched.assign(
      static_cast<size_t>(TilesAcross(driver->width)) * TilesDown(driver->height), 1);
  g.surface.palette = driver->palette;
  // A fresh surface starts from the layer's defaults.
  g.colour = 1;
  g.x = g.y = 0;
  g.horizontal_justification = HorizontalJustify::kLeft;
  g.vertical_justification = VerticalJustify::kCapTop;
  g.lettering = Lettering{};
  g.open = true;
  g.dirty = true;
  g.result = kGraphicsOk;
}

void CloseGraphics(Graphics& g) {
  if (!NeedOpen(g)) return;
  g.open = false;
  g.dirty = false;
  g.surface.pixels.clear();
  g.surface.pixels.shrink_to_fit();
  g.surface.touched.clear();
  g.surface.width = g.surface.height = 0;
}

int16_t GraphicsResult(Graphics& g) {
  return std::exchange(g.result, kGraphicsOk);
}

std::string GraphicsResultMessage(int16_t code) {
  switch (code) {
    case kGraphicsOk:
      return "No error";
    case kGraphicsNotInstalled:
      return "Graphics surface not open";
    case kGraphicsNotDetected:
      return "No graphics adapter detected";
    case kGraphicsDriverNotFound:
      return "No driver registered for the graphics adapter";
    case kGraphicsInvalidDriver:
      return "Damaged graphics driver";
    case kGraphicsInvalidMode:
      return "Invalid graphics mode";
    case kGraphicsError:
      return "Graphics error";
    case kGraphicsInvalidFont:
      return "Damaged font";
    case kGraphicsInvalidFontNumber:
      return "Invalid font number";
    default:
      return "Graphics error (" + std::to_string(code) + ")";
  }
}

int LargestX(const Graphics& g) {
  return g.surface.width - 1;
}
int LargestY(const Graphics& g) {
  return g.surface.height - 1;
}

void SetDrawingColour(Graphics& g, int colour) {
  if (colour < 0 || colour > 15) {
    g.result = kGraphicsError;
    return;
  }
  g.colour = colour;
}

void MoveTo(Graphics& g, int x, int y) {
  g.x = x;
  g.y = y;
}

void LineTo(Graphics& g, int x, int y) {
  if (NeedOpen(g)) {
    RasteriseLine(g.surface, g.x, g.y, x, y, static_cast<uint8_t>(g.colour));
    g.dirty = true;
  }
  g.x = x;
  g.y = y;
}

void SetTextJustification(Graphics& g, HorizontalJustify horizontal, VerticalJustify vertical) {
  g.horizontal_justification = horizontal;
  g.vertical_justification = vertical;
}

void SetLettering(Graphics& g, Lettering lettering) {
  const int font = lettering.font;
  if (font < kTriplexFont || font > kGothicFont || !g.fonts[static_cast<size_t>(font)].present) {
    g.result = kGraphicsInvalidFontNumber;
    return;
  }
  g.lettering = {font, std::clamp(lettering.size, 1, kMaxSize)};
}

int TextWidth(const Graphics& g, std::string_view text) {
  const RegisteredFont* f = ActiveFont(g);
  if (f == nullptr) return 0;
  return static_cast<int>(FloorDiv(TextUnits(*f, text) * Scale(g), kScaleUnit));
}

void DrawText(Graphics& g, int x, int y, std::string_view text) {
  if (!NeedOpen(g)) return;
  const RegisteredFont* f = ActiveFont(g);
  if (f == nullptr) return;
  int64_t scale = Scale(g);
  // Every point is scaled from its position in font units along the whole
  // text, so the same text at the same place always gives the same pixels.
  int64_t width = TextWidth(g, text);
  int64_t left = x;
  if (g.horizontal_justification == HorizontalJustify::kCentre) left -= width / 2;
  if (g.horizontal_justification == HorizontalJustify::kRight) left -= width;
  // Doubled font units, so the middle of the capitals needs no rounding.
  int64_t reference = g.vertical_justification == VerticalJustify::kCentre
                          ? f->cap_top + f->baseline
                      : g.vertical_justification == VerticalJustify::kCapTop ? 2 * f->cap_top
                                                                             : 2 * f->baseline;
  auto colour = static_cast<uint8_t>(g.colour);
  int64_t pen = 0;
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (const StrokeGlyph* glyph = GlyphOf(*f, c)) {
      for (const auto& stroke : glyph->strokes) {
        int64_t px = 0, py = 0;
        for (size_t i = 0; i < stroke.size(); ++i) {
          int64_t nx = left + FloorDiv((pen + stroke[i][0] - glyph->left) * scale, kScaleUnit);
          int64_t ny = y + FloorDiv((2 * stroke[i][1] - reference) * scale, 2 * kScaleUnit);
          if (i == 0) {
            if (stroke.size() == 1) RasteriseLine(g.surface, nx, ny, nx, ny, colour);
          } else {
            RasteriseLine(g.surface, px, py, nx, ny, colour);
          }
          px = nx;
          py = ny;
        }
      }
    }
    pen += AdvanceUnits(*f, c);
  }
  g.dirty = true;
}

}  // namespace kalmir
