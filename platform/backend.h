// The seam between KALMIR and the machine.
//
// A backend shows what is on the screen, hands over input, tells the time,
// sleeps and sounds one tone. Everything else the program knows about the
// console, key codes, line input, waits, graphics and record files lives above
// this interface in shared code, so the headless tests run exactly the code
// the desktop runs. Each backend lives in a folder of its own under
// platform/backends/: the SDL2 window, the browser page and the headless
// double that tests and renders run on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalmir {

// The 80x25 text screen: 2000 cells row by row, each a code page 437 character
// byte followed by an attribute byte (low nibble foreground, high background).
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellGridBytes = kTextColumns * kTextRows * 2;  // 4000
using CellGrid = std::array<uint8_t, kCellGridBytes>;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The tile grid that drawing marks and pictures change by: 8x8 pixels, row by
// row; a partial tile at the right and bottom edges counts as a whole one.
inline constexpr int kTileSize = 8;
constexpr int TilesAcross(int width) {
  return (width + kTileSize - 1) / kTileSize;
}
constexpr int TilesDown(int height) {
  return (height + kTileSize - 1) / kTileSize;
}

// A palette-indexed pixel surface. Pixel (x, y) is pixels[y * width + x].
struct PixelSurface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 16> palette{};
  // One mark per 8x8 tile, row by row, set where drawing wrote since the
  // surface was last shown; a backend need look for changes only there.
  // Empty when not kept: then any pixel may have changed.
  std::vector<uint8_t> touched;
};

// The display adapter a backend reports to the graphics layer's detection.
enum class Adapter : uint8_t { kNone, kCga, kEgaVga, kHercules };

// One input event, already in PC key terms.
struct InputEvent {
  enum class Kind : uint8_t {
    kKey,    // a key: `code`, or 0 and `scan` for an extended key
    kBreak,  // Ctrl-Break
    kQuit,   // the user closed the window: leave at once
  };
  Kind kind = Kind::kKey;
  uint8_t code = 0;  // character code (code page 437); 0 for an extended key
  uint8_t scan = 0;  // scan code of an extended key, else 0
};

// How far the program's thread may fall behind its schedule, by default,
// before the schedule gives up the rhythm and moves up to the clock (a
// machine suspended, a long stall). A backend plays stamps at a latency
// larger than its slack.
inline constexpr uint64_t kScheduleSlackMicros = 30'000;

struct TimeOfDay {
  uint16_t hour = 0;        // 0..23
  uint16_t minute = 0;      // 0..59
  uint16_t second = 0;      // 0..59
  uint16_t hundredths = 0;  // 0..99
};

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // Shows the text screen with the cursor at (column, row), both from 1. The
  // backend may keep the reference and read it whenever it redraws, until the
  // next Show call.
  virtual void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) = 0;

  // Shows the graphics surface as the program's schedule has it at `at` (on
  // the monotonic clock); the reference stays valid as for ShowText. `at` is
  // when the picture belongs, which may lie a little before the moment of
  // the call when the program's thread runs late: a backend that plays the
  // program's timeline at a latency places the picture by `at` alone.
  virtual void ShowPixels(const PixelSurface& surface, uint64_t at) = 0;

  // Which display adapter is there, for the graphics layer's auto-detection.
  virtual Adapter DetectAdapter() = 0;

  // The next input event, if one is there; never blocks.
  virtual std::optional<InputEvent> PollInput() = 0;

  // Blocks until PollInput may have something to give.
  virtual void WaitForInput() = 0;

  // A monotonic clock in microseconds.
  virtual uint64_t MonotonicMicros() = 0;

  // Sleeps until MonotonicMicros() reaches `deadline` (returns at once if it
  // has). The window stays responsive meanwhile.
  virtual void SleepUntil(uint64_t deadline) = 0;

  // The time of day.
  virtual TimeOfDay Now() = 0;

  // Starts a square-wave tone of `hz` (19 to 65535) at `at` on the monotonic
  // clock, by the program's schedule as for ShowPixels, replacing any tone
  // that sounds; it sounds until StopTone.
  virtual void StartTone(uint16_t hz, uint64_t at) = 0;
  virtual void StopTone(uint64_t at) = 0;

  // How far behind its schedule the program's thread may run before the
  // schedule moves up to the clock.
  virtual uint64_t ScheduleSlackMicros() const { return kScheduleSlackMicros; }

  // The program's schedule fell further behind the clock than a backend's
  // latency can hide, and moved up from `from` to `to`: what follows keeps
  // its rhythm from `to` on. For the record only; nothing need be done.
  virtual void ScheduleMoved(uint64_t from, uint64_t to) {
    (void)from;
    (void)to;
  }
};

}  // namespace kalmir
