// A manual check of the desktop backend: opens the window, shows the text
// screen (every glyph, the attribute colours, a box, the cursor) and echoes
// every key as its PC code. G shows a graphics surface with a tunnel until
// the next key, B beeps 50 ms at 440 Hz, S sounds 880 Hz until the next key,
// Esc (or closing the window) ends.
#include <cstdio>
#include <string>

#include "platform/runtime/console.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/runtime/speaker.h"

namespace {

using kalmir::Machine;

void PutCell(Machine& m, int column, int row, uint8_t ch, uint8_t attribute) {
  kalmir::CellGrid& cells = kalmir::VideoBuffer(m);
  const int at = (row - 1) * 160 + (column - 1) * 2;
  cells[at] = ch;
  cells[at + 1] = attribute;
}

void DrawTextScreen(Machine& m) {
  kalmir::ClearScreen(m);
  kalmir::GotoXY(m, 3, 1);
  kalmir::Write(m, "KALMIR desktop backend check");
  // A box of single lines around the glyph table, double lines around the colours.
  for (int c = 2; c <= 37; ++c) {
    PutCell(m, c, 2, 0xC4, 7);
    PutCell(m, c, 19, 0xC4, 7);
  }
  for (int r = 3; r <= 18; ++r) {
    PutCell(m, 2, r, 0xB3, 7);
    PutCell(m, 37, r, 0xB3, 7);
  }
  PutCell(m, 2, 2, 0xDA, 7);
  PutCell(m, 37, 2, 0xBF, 7);
  PutCell(m, 2, 19, 0xC0, 7);
  PutCell(m, 37, 19, 0xD9, 7);
  for (int code = 0; code < 256; ++code) {
    PutCell(m, 4 + (code % 16) * 2, 3 + code / 16, static_cast<uint8_t>(code), 15);
  }
  for (int a = 0; a < 16; ++a) {
    const int row = 3 + a;
    for (int c = 42; c <= 77; ++c) PutCell(m, c, row, 0xDB, static_cast<uint8_t>(a));
    char label[8];
    std::snprintf(label, sizeof label, "%3d", a);
    for (int i = 0; i < 3; ++i) PutCell(m, 78 + i, row, static_cast<uint8_t>(label[i]), 7);
  }
  for (int i = 0; i < 18; ++i)
    PutCell(m, 42 + i, 20, static_cast<uint8_t>("attribute 112 \x1B \x18\x19"[i]), 112);
  for (int i = 0; i < 14; ++i)
    PutCell(m, 62 + i, 20, static_cast<uint8_t>("attributes 9,1"[i]), i < 10 ? 9 : 1);
  kalmir::GotoXY(m, 3, 21);
  kalmir::Write(m, "Keys: G graphics, B beep, S tone, Esc ends. Alt+Enter: window.");
  kalmir::GotoXY(m, 3, 23);
  kalmir::Write(m, "Key codes: ");
}

void ShowTunnel(kalmir::PixelSurface& s) {
  s.width = 640;
  s.height = 480;
  s.pixels.assign(640 * 480, 0);
  s.palette = {{{0, 0, 0},
                {0, 0, 0xAA},
                {0, 0xAA, 0},
                {0, 0xAA, 0xAA},
                {0xAA, 0, 0},
                {0xAA, 0, 0xAA},
                {0xAA, 0x55, 0},
                {0xAA, 0xAA, 0xAA},
                {0x55, 0x55, 0x55},
                {0x55, 0x55, 0xFF},
                {0x55, 0xFF, 0x55},
                {0x55, 0xFF, 0xFF},
                {0xFF, 0x55, 0x55},
                {0xFF, 0x55, 0xFF},
                {0xFF, 0xFF, 0x55},
                {0xFF, 0xFF, 0xFF}}};
  for (int k = 0; k <= 32; ++k) {
    const int h = 8 * k, v = 5 * k;
    for (int x = h; x <= 639 - h; ++x) s.pixels[v * 640 + x] = s.pixels[(479 - v) * 640 + x] = 1;
    for (int y = v; y <= 479 - v; ++y) s.pixels[y * 640 + h] = s.pixels[y * 640 + 639 - h] = 1;
  }
}

}  // namespace

int main() {
  std::string error;
  auto backend = kalmir::CreateSdlBackend({}, error);
  if (!backend) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Machine m(*backend);
  kalmir::PixelSurface surface;
  try {
    DrawTextScreen(m);
    bool tone = false;
    for (;;) {
      const uint8_t key = kalmir::ReadKey(m);
      if (tone) {
        kalmir::StopTone(m);
        tone = false;
      }
      std::string shown = std::to_string(key);
      if (key == 0) shown += ":" + std::to_string(kalmir::ReadKey(m));
      if (kalmir::WhereX(m) > 70) {
        kalmir::GotoXY(m, 3, 24);
        kalmir::Write(m, std::string(70, ' '));
        kalmir::GotoXY(m, 3, 24);
      }
      kalmir::Write(m, shown + " ");
      if (key == 27) break;
      if (key == 'g' || key == 'G') {
        ShowTunnel(surface);
        kalmir::Present(m);  // the echo first, so the surface stays until the next key
        backend->ShowPixels(surface, backend->MonotonicMicros());
      } else if (key == 'b' || key == 'B') {
        kalmir::StartTone(m, 440);
        kalmir::Delay(m, 50);
        kalmir::StopTone(m);
      } else if (key == 's' || key == 'S') {
        kalmir::StartTone(m, 880);
        tone = true;
      }
    }
  } catch (const kalmir::EarlyExit& e) {
    return e.exit_code;
  }
  return 0;
}
