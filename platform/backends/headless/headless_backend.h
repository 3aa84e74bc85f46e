// A backend without a display or a speaker, for tests and benchmarks.
//
// Time is virtual: every sleep advances the clock at once, so a half-hour
// session runs in milliseconds. Input is a script of events, each available
// from a given virtual time. Every tone is recorded with its start, pitch and
// length.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

// Thrown when the program waits for a key and the script has none left, so a
// test fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for a key the script does not have") {}
};

struct ToneRecord {
  uint64_t start_micros = 0;  // on the virtual clock
  uint16_t hz = 0;
  uint64_t length_micros = 0;  // 0 while still sounding
  bool sounding = false;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() = default;

  // --- Script and settings -------------------------------------------------
  // Input events become available once the virtual clock reaches `at`.
  void TypeText(std::string_view text, uint64_t at = 0);  // one key per byte
  void PressKey(uint8_t code, uint64_t at = 0);
  void PressExtended(uint8_t scan, uint64_t at = 0);
  void PressBreak(uint64_t at = 0);
  void CloseWindow(uint64_t at = 0);
  // Sets the time of day at the present virtual time.
  void SetTimeOfDay(int hour, int minute, int second = 0, int hundredths = 0);

  Adapter adapter = Adapter::kEgaVga;  // what detection finds; kNone fails the open
  // Every sleep wakes this much after its deadline, as a busy machine's
  // thread does: the schedule must keep it out of every stamp.
  uint64_t late_wake_micros = 0;
  // How far behind its schedule the program may run (ScheduleSlackMicros).
  uint64_t schedule_slack_micros = kScheduleSlackMicros;

  // --- What the program did ------------------------------------------------
  std::vector<ToneRecord> tones;  // on the schedule's stamps
  uint64_t schedule_moves = 0;    // times the program's schedule moved up to the clock
  uint64_t now_micros = 0;
  uint64_t sleep_calls = 0;
  const CellGrid* shown_text = nullptr;        // last ShowText argument
  const PixelSurface* shown_pixels = nullptr;  // last ShowPixels argument
  int shown_cursor_column = 0, shown_cursor_row = 0;
  bool showing_text = true;
  size_t pending_input() const { return script_.size(); }

  // --- Backend -------------------------------------------------------------
  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override;
  void ShowPixels(const PixelSurface& surface, uint64_t at) override;
  Adapter DetectAdapter() override { return adapter; }
  std::optional<InputEvent> PollInput() override;
  void WaitForInput() override;
  uint64_t MonotonicMicros() override { return now_micros; }
  void SleepUntil(uint64_t deadline) override;
  TimeOfDay Now() override;
  void StartTone(uint16_t hz, uint64_t at) override;
  void StopTone(uint64_t at) override;
  uint64_t ScheduleSlackMicros() const override { return schedule_slack_micros; }
  void ScheduleMoved(uint64_t from, uint64_t to) override;

 private:
  struct Scripted {
    uint64_t at;
    InputEvent event;
  };
  void Add(uint64_t at, InputEvent event);

  std::deque<Scripted> script_;     // sorted by `at`
  uint64_t day_offset_micros_ = 0;  // time of day at virtual time 0
};

}  // namespace kalmir
