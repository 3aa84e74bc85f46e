// The machine as the program sees it: the backend and the shared state of the
// text console, keyboard, waits and graphics layer built on top of it. One
// Machine lives for the whole run; every platform operation takes it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/graphics/graphics.h"

namespace kalmir {

// Thrown to leave the program early: Ctrl-Break acted on by the console, or the
// window closed. Caught only at the top level, which turns it into the exit code.
struct EarlyExit {
  int exit_code = 255;
};

// The text screen and the console's cursor.
struct TextScreen {
  CellGrid cells{};          // the VideoBuffer: what the text screen shows
  int column = 1;            // cursor column, 1..80
  int row = 1;               // cursor row, 1..25
  uint8_t attribute = 7;     // TextAttribute: written characters take it
  uint8_t startup_mode = 3;  // text mode in force at start-up (3 colour, 7 mono)
  bool dirty = true;         // changed since it was last shown
};

// Keys that have arrived and not been read: PC key bytes, an extended key as
// 0 then its scan code.
struct KeyQueue {
  std::deque<uint8_t> bytes;
  bool break_pending = false;  // Ctrl-Break seen and not yet acted on
};

// State of the console's line input between calls.
struct LineInput {
  std::string previous;  // the last line read, for Ctrl-D and Ctrl-F
};

// The session's own time. A wait ends at the previous deadline plus the wait,
// however late the thread woke from the one before, and every tone edge and
// picture is stamped with the scheduled moment rather than the moment the
// thread got there. So drawing time and late wake-ups never add up, and as
// long as the thread keeps within its backend's ScheduleSlackMicros() of
// its schedule, none of its lateness reaches what is heard or seen.
struct Schedule {
  uint64_t at = 0;       // now, by the schedule, on the monotonic clock
  bool running = false;  // false before the first stamp and after a wait for a key
};

struct Machine {
  explicit Machine(Backend& b);

  Backend& backend;
  TextScreen text;
  KeyQueue keys;
  LineInput line_input;
  Schedule schedule;
  Graphics graphics;
  bool break_check = true;  // BreakCheck: act on Ctrl-Break at console use
};

// The present moment by the schedule: the moment the last wait ended, unless
// the thread has fallen more than the backend's slack behind it, or the
// schedule is not running: then the clock's time, from which it runs on.
uint64_t ScheduleNow(Machine& m);

// Hands the screen to the backend if it changed since it was last shown.
void Present(Machine& m);

// Opens the graphics surface with automatic detection of adapter and mode; the
// outcome is left in the graphics result code. A successful open shows a
// cleared surface.
void OpenSurface(Machine& m);
// Closes the surface and brings the text screen back as it was.
void CloseSurface(Machine& m);

// Takes every input event the backend has into the key queue. A closed window
// throws EarlyExit at once.
void PumpInput(Machine& m);

}  // namespace kalmir
