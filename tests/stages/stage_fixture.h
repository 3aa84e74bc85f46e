// A graphics surface opened on the headless backend, set up as the session
// driver leaves it before Stage 1, with a way to see what the screen showed
// during each wait.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/builtin_graphics.h"
#include "platform/graphics/graphics.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/machine.h"

namespace kalmir::testing {

// Keeps a copy of the surface at every wait while `capture` is on: the screen
// as the user sees it during that wait.
class CapturingBackend : public HeadlessBackend {
 public:
  bool capture = false;
  std::vector<std::vector<uint8_t>> frames;

  void SleepUntil(uint64_t deadline) override {
    if (capture && shown_pixels != nullptr) frames.push_back(shown_pixels->pixels);
    HeadlessBackend::SleepUntil(deadline);
  }
};

struct StageFixture {
  explicit StageFixture(Adapter adapter = Adapter::kEgaVga) {
    backend.adapter = adapter;
    RegisterBuiltinGraphics(m);
    OpenSurface(m);
    EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
    SetTextJustification(m.graphics, HorizontalJustify::kCentre, VerticalJustify::kCentre);
    SetLettering(m.graphics, {kTriplexFont, 2});
  }

  const std::vector<uint8_t>& pixels() const { return m.graphics.surface.pixels; }
  int X() const { return LargestX(m.graphics); }
  int Y() const { return LargestY(m.graphics); }
  uint8_t At(int x, int y) const { return pixels()[y * m.graphics.surface.width + x]; }

  CapturingBackend backend;
  Machine m{backend};
};

// A blank surface of `adapter` with `text` drawn once at its centre in colour 1
// in the given style: what a stage must show while it holds that text.
inline std::vector<uint8_t> TextAlone(std::string_view text, int font, int size,
                                      Adapter adapter = Adapter::kEgaVga) {
  StageFixture f(adapter);
  SetLettering(f.m.graphics, {font, size});
  SetDrawingColour(f.m.graphics, 1);
  DrawText(f.m.graphics, f.X() / 2, f.Y() / 2, text);
  return f.pixels();
}

inline bool AllClear(const std::vector<uint8_t>& pixels) {
  for (uint8_t p : pixels) {
    if (p != 0) return false;
  }
  return true;
}

// Leftmost and rightmost columns holding a drawn pixel; {-1, -1} if none.
struct Columns {
  int left = -1;
  int right = -1;
};
inline Columns DrawnColumns(const std::vector<uint8_t>& pixels, int width) {
  Columns c;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == 0) continue;
    const int x = static_cast<int>(i % width);
    if (c.left < 0 || x < c.left) c.left = x;
    if (x > c.right) c.right = x;
  }
  return c;
}

inline constexpr uint64_t kMs = 1000;  // virtual clock ticks per millisecond

}  // namespace kalmir::testing
