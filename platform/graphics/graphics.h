// The graphics layer: a palette-indexed surface with line drawing and stroked,
// scalable text, opened through device drivers and fonts that are registered
// from blocks held in memory.
//
// Two colours are used: 1 draws, 0 erases. Lines and text are rasterised
// deterministically, so drawing the same line or text again in colour 0 at the
// same place and in the same style wipes it pixel for pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

// Result codes of the graphics layer; 0 is success.
inline constexpr int16_t kGraphicsOk = 0;
inline constexpr int16_t kGraphicsNotInstalled = -1;     // operation needs an open surface
inline constexpr int16_t kGraphicsNotDetected = -2;      // no display adapter found
inline constexpr int16_t kGraphicsDriverNotFound = -3;   // no registered driver serves it
inline constexpr int16_t kGraphicsInvalidDriver = -4;    // a driver block is damaged
inline constexpr int16_t kGraphicsInvalidMode = -10;
inline constexpr int16_t kGraphicsError = -11;           // generic failure
inline constexpr int16_t kGraphicsInvalidFont = -13;     // a font block is damaged
inline constexpr int16_t kGraphicsInvalidFontNumber = -14;

// Font numbers of the stroked fonts.
inline constexpr int kTriplexFont = 1;
inline constexpr int kSmallFont = 2;
inline constexpr int kSansSerifFont = 3;
inline constexpr int kGothicFont = 4;

// Where a text stands around the point it is drawn at. Across: its left end,
// its middle or its right end at the point. Upright: its baseline, its middle
// (between baseline and the top of its capitals) or the top of its capitals.
enum class HorizontalJustify : uint8_t { kLeft, kCentre, kRight };
enum class VerticalJustify : uint8_t { kBaseline, kCentre, kCapTop };

// A lettering: one of the stroked fonts at a size from 1 to 10. Text runs
// horizontally; there is no other direction.
struct Lettering {
  int font = 0;  // a font number; 0 until a registered font is set: text then draws nothing
  int size = 1;
};

// A driver as registered: the adapter it serves and the surface it opens.
struct RegisteredDriver {
  Adapter adapter = Adapter::kNone;
  int width = 0;
  int height = 0;
  std::array<Rgb, 16> palette{};
};

// A stroked font as registered (decoded from its block).
struct StrokeGlyph {
  int8_t left = 0;   // left edge of the advance box, in font units
  int8_t right = 0;  // right edge of the advance box
  // Pen strokes: a list of polylines, each a list of points in font units
  // (x to the right, y downwards, origin at the glyph's centre line).
  std::vector<std::vector<std::array<int8_t, 2>>> strokes;
};
struct RegisteredFont {
  bool present = false;
  int cap_top = 0;   // y of the top of a capital, in font units
  int baseline = 0;  // y of the baseline
  uint8_t first_char = 32;
  std::vector<StrokeGlyph> glyphs;  // characters first_char, first_char + 1, ...
};

// All state of the graphics layer, one per program.
struct Graphics {
  std::vector<RegisteredDriver> drivers;  // in order of registration
  std::array<RegisteredFont, 5> fonts{};  // indexed by font number 1..4
  bool open = false;
  bool dirty = false;  // the surface changed since it was last shown
  PixelSurface surface;
  int16_t result = kGraphicsOk;  // code of the last failed operation, until read
  int colour = 1;
  int x = 0, y = 0;  // the current point
  HorizontalJustify horizontal_justification = HorizontalJustify::kLeft;
  VerticalJustify vertical_justification = VerticalJustify::kCapTop;
  Lettering lettering;
};

// Registers a driver or a font block. Returns the driver's or font's number,
// or a negative result code when the block is damaged.
int16_t RegisterDriverBlock(Graphics& g, std::span<const uint8_t> block);
int16_t RegisterFontBlock(Graphics& g, std::span<const uint8_t> block);

// Opens a cleared surface with the driver registered for `adapter`; the
// outcome is left in the result code.
void OpenGraphics(Graphics& g, Adapter adapter);
// Closes the surface; closing one that is not open sets the result code.
void CloseGraphics(Graphics& g);

// Returns the result code and resets it to 0.
int16_t GraphicsResult(Graphics& g);
// A short text for a result code.
std::string GraphicsResultMessage(int16_t code);

int LargestX(const Graphics& g);
int LargestY(const Graphics& g);

void SetDrawingColour(Graphics& g, int colour);
void MoveTo(Graphics& g, int x, int y);
void LineTo(Graphics& g, int x, int y);
void SetTextJustification(Graphics& g, HorizontalJustify horizontal, VerticalJustify vertical);
// Letters the texts that follow. Only a registered font is taken (else the
// result code is set and the lettering stays); a size outside 1..10 draws as
// the nearest one.
void SetLettering(Graphics& g, Lettering lettering);
// Draws text at (x, y) in the drawing colour, justified as set; centred text is
// centred on its full advance width, trailing spaces included.
void DrawText(Graphics& g, int x, int y, std::string_view text);
// The advance width of a text in the current style, in pixels.
int TextWidth(const Graphics& g, std::string_view text);

}  // namespace kalmir
