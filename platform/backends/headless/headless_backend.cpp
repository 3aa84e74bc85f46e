/*
 * Plays the headless backend's part: input comes from a time-sorted script that is released as the
 * virtual clock passes each event's time, and waits and sleeps move that clock forward instead of
 * blocking. Shown screens, tones and schedule moves are kept for a test to read. Now turns the
 * clock plus an offset set by SetTimeOfDay into a time of day.
 */
#include "platform/backends/headless/headless_backend.h"

#include <algorithm>

namespace kalmir {

namespace {
constexpr uint64_t kMicrosPerDay = 24ull * 3600 * 1'000'000;
}

// upper_bound finds the first event strictly later than `at`, so a new event goes after every
// event already at the same time.
void HeadlessBackend::Add(uint64_t at, InputEvent event) {
  // Keep the script sorted by time; events of equal time keep their order.
  auto it = std::upper_bound(script_.begin(), script_.end(), at,
                             [](uint64_t t, const Scripted& s) { return t < s.at; });
  script_.insert(it, Scripted{at, event});
}

void HeadlessBackend::TypeText(std::string_view text, uint64_t at) {
  for (char ch : text) PressKey(static_cast<uint8_t>(ch), at);
}

void HeadlessBackend::PressKey(uint8_t code, uint64_t at) {
  Add(at, InputEvent{InputEvent::Kind::kKey, code, 0});
}

void HeadlessBackend::PressExtended(uint8_t scan, uint64_t at) {
  Add(at, InputEvent{InputEvent::Kind::kKey, 0, scan});
}

void HeadlessBackend::PressBreak(uint64_t at) {
  Add(at, InputEvent{InputEvent::Kind::kBreak});
}

void HeadlessBackend::CloseWindow(uint64_t at) {
  Add(at, InputEvent{InputEvent::Kind::kQuit});
}

void HeadlessBackend::SetTimeOfDay(int hour, int minute, int second, int hundredths) {
  const uint64_t wanted =
      ((uint64_t(hour) * 60 + minute) * 60 + second) * 1'000'000 + uint64_t(hundredths) * 10'000;
  // The offset makes (offset + now) wrap to `wanted`; at now 5 s and wanted 10 s it is 5 s. Adding
  // a whole day first keeps the unsigned subtraction from wrapping.
  day_offset_micros_ = (wanted + kMicrosPerDay - now_micros % kMicrosPerDay) % kMicrosPerDay;
}

void HeadlessBackend::ShowText(const CellGrid& cells, int cursor_column, int cursor_row) {
  shown_text = &cells;
  shown_cursor_column = cursor_column;
  shown_cursor_row = cursor_row;
  showing_text = true;
}

void HeadlessBackend::ShowPixels(const PixelSurface& surface, uint64_t /*at*/) {
  shown_pixels = &surface;
  showing_text = false;
}

std::optional<InputEvent> HeadlessBackend::PollInput() {
  // An event waits in the script until the clock reaches its time.
  if (script_.empty() || script_.front().at > now_micros) return std::nullopt;
  InputEvent event = script_.front().event;
  script_.pop_front();
  return event;
}

void HeadlessBackend::WaitForInput() {
  // Jumps the clock straight to the next event's time, so the next PollInput returns it; max keeps
  // the clock from going back.
  if (script_.empty()) throw ScriptExhausted();
  now_micros = std::max(now_micros, script_.front().at);
}

void HeadlessBackend::SleepUntil(uint64_t deadline) {
  ++sleep_calls;
  // A deadline already past leaves the clock where it is.
  now_micros = std::max(now_micros, deadline + late_wake_micros);
}

TimeOfDay HeadlessBackend::Now() {
  const uint64_t t = (day_offset_micros_ + now_micros) % kMicrosPerDay;
  // For t = 3,723,450,000 us: 372,345 hundredths, giving 01:02:03.45.
  const uint64_t centis = t / 10'000;
  TimeOfDay tod;
  tod.hundredths = static_cast<uint16_t>(centis % 100);
  tod.second = static_cast<uint16_t>(centis / 100 % 60);
  tod.minute = static_cast<uint16_t>(centis / 6000 % 60);
  tod.hour = static_cast<uint16_t>(centis / 360000);
  return tod;
}

void HeadlessBackend::StartTone(uint16_t hz, uint64_t at) {
  // The tone before ends here, as part of the new one starting: not a stop
  // of its own for a subclass to see.
  HeadlessBackend::StopTone(at);
  tones.push_back(ToneRecord{at, hz, 0, true});
}

void HeadlessBackend::StopTone(uint64_t at) {
  // A stop with no tone sounding changes nothing, so repeated stops close a tone only once.
  if (!tones.empty() && tones.back().sounding) {
    tones.back().sounding = false;
    tones.back().length_micros = at - tones.back().start_micros;
  }
}

void HeadlessBackend::ScheduleMoved(uint64_t /*from*/, uint64_t /*to*/) {
  ++schedule_moves;
}

}  // namespace kalmir
