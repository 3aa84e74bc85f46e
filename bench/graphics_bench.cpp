// Times the graphics layer on the headless backend: lines, Stage 1 tunnel
// rectangles and stroked text, so the drawing time can be set against the
// waits of the stages (a Stage 1 word waits 3 to 21 ms between rectangles).
//
//   graphics_bench [--dump DIR]
//
// With --dump it also writes a few rendered screens as PPM images into DIR,
// for looking at the fonts.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "driver/builtin_graphics.h"
#include "platform/graphics/graphics.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/runtime/machine.h"

namespace {

using kalmir::Graphics;
using Clock = std::chrono::steady_clock;

// Eight words, matching the per-call count of 8 in the Stage 1 text measurement below.
constexpr std::string_view kStage1Words[] = {
    "RELAX",          "YOUR BREATHING",  "RELEASE CONTROL", "FEEL THE TENSIONS",
    "CONSCIOUS MIND", "INTO THE DEPTHS", "SLOW YOUR HEART", "SOUND OF THREE",
};

// Draws a closed rectangle inset 8k px left and right and 5k px top and bottom from the surface's
// largest coordinates; for example, k=2 gives corners (16,10) and (x-16,y-10). The last LineTo
// returns to the start to close it.
void Rectangle(Graphics& g, int k) {
  int x = kalmir::LargestX(g), y = kalmir::LargestY(g);
  int h = 8 * k, v = 5 * k;
  kalmir::MoveTo(g, h, v);
  kalmir::LineTo(g, x - h, v);
  kalmir::LineTo(g, x - h, y - v);
  kalmir::LineTo(g, h, y - v);
  kalmir::LineTo(g, h, v);
}

// Runs `body` (which does `per_call` operations) until a quarter second has
// passed and prints the rate.
template <typename Body>
void Measure(const char* what, int per_call, Body body) {
  // The do-while runs `body` at least once, so a body slower than 0.25 s still reports one call.
  // For example, 5000 calls of 1000 operations in 0.25 s give 20,000,000 per second, or 0.05 us
  // each.
  long calls = 0;
  auto start = Clock::now();
  double seconds = 0;
  do {
    body();
    ++calls;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.25);
  double rate = calls * per_call / seconds;
  std::printf("%-44s %12.0f per second  (%8.2f us each)\n", what, rate, 1e6 / rate);
}

// Writes one RGB pixel per surface byte: zero becomes black and any other value becomes white.
// Colours beyond on and off are therefore lost in the image.
void DumpPpm(const Graphics& g, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << g.surface.width << " " << g.surface.height << "\n255\n";
  for (uint8_t p : g.surface.pixels) {
    kalmir::Rgb c = p == 0 ? kalmir::Rgb{0, 0, 0} : kalmir::Rgb{255, 255, 255};
    out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
  }
  std::printf("wrote %s\n", path.c_str());
}

// Every pixel goes to 0, which DumpPpm writes as black.
void Clear(Graphics& g) {
  std::fill(g.surface.pixels.begin(), g.surface.pixels.end(), 0);
}

void Dump(kalmir::HeadlessBackend& backend, const std::string& dir) {
  using namespace kalmir;
  const std::pair<Adapter, const char*> adapters[] = {
      {Adapter::kEgaVga, "vga"}, {Adapter::kCga, "cga"}, {Adapter::kHercules, "herc"}};
  // Sets the backend's adapter before the Machine is built and its surface opened, so each adapter
  // gets its own fresh Machine and surface.
  for (auto [adapter, name] : adapters) {
    backend.adapter = adapter;
    Machine m{backend};
    RegisterBuiltinGraphics(m);
    OpenSurface(m);
    Graphics& g = m.graphics;
    int cx = LargestX(g) / 2, cy = LargestY(g) / 2;
    SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
    for (int k = 0; k <= 32; ++k) Rectangle(g, k);
    SetLettering(g, {kTriplexFont, 2});
    DrawText(g, cx, cy, "FEEL THE TENSIONS");
    DumpPpm(g, dir + "/stage1_" + name + ".ppm");

    Clear(g);
    // Each row steps down by size*8+4 px, which is 12, 20, 28 and 36 for sizes 1 to 4, so 96 px
    // per font. The sixteenth line starts at 12+384-36 = 360.
    int y = 12;
    for (int font : {kTriplexFont, kSmallFont, kSansSerifFont, kGothicFont}) {
      for (int size : {1, 2, 3, 4}) {
        SetLettering(g, {font, size});
        SetTextJustification(g, HorizontalJustify::kLeft, VerticalJustify::kCapTop);
        DrawText(g, 4, y, "The quick brown fox, JUMPS! 0123 &?");
        y += size * 8 + 4;
      }
    }
    DumpPpm(g, dir + "/fonts_" + name + ".ppm");

    Clear(g);
    SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
    SetLettering(g, {kSansSerifFont, 4});
    DrawText(g, cx, cy / 3, "Never forget what they say..");
    SetLettering(g, {kTriplexFont, 4});
    DrawText(g, cx, 2 * cy / 3, "PREPARE TO GO STILL DEEPER");
    DrawText(g, cx, cy, "YOU WILL AWAKEN         ");
    // A vertical line through cx, against which the centring of the lines above can be checked.
    MoveTo(g, cx, 0);
    LineTo(g, cx, LargestY(g));
    SetLettering(g, {kSansSerifFont, 10});
    DrawText(g, cx, 3 * cy / 2, "REMEMBER");
    DumpPpm(g, dir + "/lines_" + name + ".ppm");

    // The REMEMBER zoom, its ten sizes one under the other.
    Clear(g);
    SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCapTop);
    SetLettering(g, {kSansSerifFont, 10});
    y = 2;
    // Sizes 10 down to 1, each drawn below the last. The step is the width of "M" at the current
    // size plus 3 px.
    for (int size = 10; size >= 1; --size) {
      SetLettering(g, {kSansSerifFont, size});
      DrawText(g, cx, y, "REMEMBER");
      y += TextWidth(g, "M") + 3;
    }
    DumpPpm(g, dir + "/zoom_" + name + ".ppm");
    // Closed before the loop builds the next adapter's Machine.
    CloseSurface(m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kalmir;
  HeadlessBackend backend;
  // Only exactly "--dump DIR" selects the dump. Any other arguments fall through to the timings.
  if (argc == 3 && std::string_view(argv[1]) == "--dump") {
    Dump(backend, argv[2]);
    return 0;
  }
  Machine m{backend};
  // Each call builds a fresh Machine, so registration starts from empty each time and the
  // Machine's construction is counted too.
  Measure("RegisterBuiltinGraphics (7 blocks)", 1, [&] {
    Machine fresh{backend};
    RegisterBuiltinGraphics(fresh);
  });
  // The Machine used for drawing is registered once, outside the measurement.
  RegisterBuiltinGraphics(m);
  OpenSurface(m);
  Graphics& g = m.graphics;
  std::printf("surface %dx%d\n", g.surface.width, g.surface.height);

  // A linear congruential generator with a fixed seed, so every run draws the same endpoints. The
  // shift drops the low bits, whose periods are short, and `range` must be positive.
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  Measure("lines, random endpoints on the surface", 1000, [&] {
    for (int i = 0; i < 1000; ++i) {
      MoveTo(g, next(640), next(480));
      LineTo(g, next(640), next(480));
    }
  });
  Measure("lines, endpoints up to 2000 px off the edges", 1000, [&] {
    for (int i = 0; i < 1000; ++i) {
      // Coordinates span -2000 to 2639 in x and -2000 to 2479 in y, so most lines need clipping.
      MoveTo(g, next(4640) - 2000, next(4480) - 2000);
      LineTo(g, next(4640) - 2000, next(4480) - 2000);
    }
  });
  // The count of 65 is 33 rectangles drawn plus 32 wiped in colour 0. Rectangle 0 stays drawn.
  Measure("tunnel rectangles (draw 0..32, wipe 1..32)", 65, [&] {
    SetDrawingColour(g, 1);
    for (int k = 0; k <= 32; ++k) Rectangle(g, k);
    SetDrawingColour(g, 0);
    for (int k = 1; k <= 32; ++k) Rectangle(g, k);
  });
  // Every text measurement below draws centred on the same middle point.
  SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
  int cx = LargestX(g) / 2, cy = LargestY(g) / 2;
  SetLettering(g, {kTriplexFont, 2});
  Measure("text draws, Stage 1 words at Triplex 2", 8, [&] {
    for (std::string_view word : kStage1Words) DrawText(g, cx, cy, word);
  });
  SetLettering(g, {kTriplexFont, 4});
  Measure("text draws, a Terminate line at Triplex 4", 1,
          [&] { DrawText(g, cx, cy, "PREPARE TO GO STILL DEEPER"); });
  SetLettering(g, {kSansSerifFont, 4});
  Measure("text draws, an Interim line at SansSerif 4", 1,
          [&] { DrawText(g, cx, cy, "Never forget what they say.."); });
  SetLettering(g, {kSansSerifFont, 10});
  Measure("text draws, REMEMBER at SansSerif 10", 1, [&] { DrawText(g, cx, cy, "REMEMBER"); });
  return 0;
}
