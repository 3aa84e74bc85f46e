#include "driver/stage_clock.h"

#include <string>

#include "console/form_fields.h"
#include "platform/runtime/console.h"
#include "platform/runtime/speaker.h"

namespace kalmir {

namespace {

constexpr std::string_view kFormatMessage = "Format is HH.MM. HH =  Hours, MM = minutes.";
// The highlight stops two cells short of the message's end, at column 43.
constexpr int16_t kFormatMessageLast = 43;

constexpr int16_t kTimeRow = 8;

constexpr int kMaxExponent = 63;
constexpr int kMaxHours = 32767;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at `from`.
std::size_t DigitsEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && IsDigit(s[from])) ++from;
  return from;
}

// The time of day `hours` and `minutes` after start. Minutes of 60 and more
// carry into the hour; the clock has no date, so the hour wraps at 24.
void AddDuration(uint16_t start_hour, uint16_t start_minute, int16_t hours, int16_t minutes,
                 uint16_t& end_hour, uint16_t& end_minute) {
  const uint16_t m = static_cast<uint16_t>(start_minute + minutes);
  const int32_t hour = static_cast<int32_t>(start_hour) + m / 60 + hours;
  end_hour = static_cast<uint16_t>((hour % 24 + 24) % 24);
  end_minute = m % 60;
}

// Asks one HH.MM field until a line is accepted: the tone, the label lit, the
// line read at `column`; a refusal shows the format message with `refusal_hz`.
StageDuration AskDuration(Machine& m, int16_t hz, int16_t label_first, int16_t label_last,
                          int column, int16_t refusal_hz) {
  for (;;) {
    Beep(m, hz);
    HighlightSpan(m, label_first, kTimeRow, label_last, true);
    GotoXY(m, column, kTimeRow);
    // A refused attempt stays on the row; the next one is echoed over it.
    if (const std::optional<StageDuration> d = SplitHhMm(ReadLine(m))) return *d;
    ShowMessage(m, kFormatMessage, kFormatMessageLast);
    Beep(m, refusal_hz);
  }
}

}  // namespace

std::optional<StageDuration> SplitHhMm(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;

  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';

  const std::size_t whole_end = DigitsEnd(line, i);
  if (whole_end == i) return std::nullopt;
  const std::string_view whole = line.substr(i, whole_end - i);
  i = whole_end;

  std::string_view fraction;
  if (i < line.size() && line[i] == '.') {
    const std::size_t end = DigitsEnd(line, ++i);
    if (end == i) return std::nullopt;
    fraction = line.substr(i, end - i);
    i = end;
  }

  int exponent = 0;
  if (i < line.size() && (line[i] == 'E' || line[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) exponent_negative = line[i++] == '-';
    const std::size_t end = DigitsEnd(line, i);
    if (end == i) return std::nullopt;
    for (; i < end; ++i) {
      // Anything past the allowed range is refused; stop counting well before
      // an int could overflow.
      if (exponent <= kMaxExponent) exponent = exponent * 10 + (line[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != line.size()) return std::nullopt;
  if (exponent < -kMaxExponent || exponent > kMaxExponent) return std::nullopt;

  // The number is the digit string `whole fraction` with its point moved by
  // the exponent, so it is split right on the typed decimal digits: no binary
  // fraction rounds 1.305 or 0.75 on the way.
  const std::string digits = std::string(whole) + std::string(fraction);
  const long point = static_cast<long>(whole.size()) + exponent;
  const auto digit = [&](long k) {
    return k >= 0 && k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0;
  };

  int hours = 0;
  for (long k = 0; k < point; ++k) {
    hours = hours * 10 + digit(k);
    if (hours > kMaxHours) return std::nullopt;
  }
  const int minutes = digit(point) * 10 + digit(point + 1);

  // The clock cannot go back: a negative time is refused, while -0 is zero.
  if (negative && digits.find_first_not_of('0') != std::string::npos) return std::nullopt;

  return StageDuration{static_cast<int16_t>(hours), static_cast<int16_t>(minutes)};
}

void SetStage1End(Machine& m, SessionClock& clock, int16_t Hours, int16_t Minutes) {
  const TimeOfDay now = Now(m);
  clock.StartHour = now.hour;
  clock.StartMinute = now.minute;
  AddDuration(clock.StartHour, clock.StartMinute, Hours, Minutes, clock.Stage1EndHour,
              clock.Stage1EndMinute);
}

void SetSessionEnd(SessionClock& clock, int16_t Hours, int16_t Minutes) {
  AddDuration(clock.StartHour, clock.StartMinute, Hours, Minutes, clock.SessionEndHour,
              clock.SessionEndMinute);
}

void EnterStageTimes(Machine& m, SessionClock& clock) {
  // Stage 1 Time: label "Stage 1 Time (HH.MM) :" on columns 3..24.
  const StageDuration stage1 = AskDuration(m, 567, 3, 24, 26, 150);
  ClearMessageLine(m);
  SetStage1End(m, clock, stage1.Hours, stage1.Minutes);
  HighlightSpan(m, 3, kTimeRow, 24, false);

  // Total Session Time: label "Total Session Time : (HH.MM) :" on columns
  // 40..69. Once accepted the screen is left as it is, label lit and any
  // format message still shown, for the graphics screen to replace.
  const StageDuration session = AskDuration(m, 765, 40, 69, 71, 100);
  SetSessionEnd(clock, session.Hours, session.Minutes);
}

}  // namespace kalmir
