#include "render/render_plan.h"

#include <algorithm>
#include <cstdio>

#include "driver/program.h"
#include "driver/stage_clock.h"

namespace kalmir {

namespace {

constexpr uint64_t kSecondsPerDay = 24 * 3600;
constexpr uint64_t kMicrosPerSecond = 1'000'000;
// Interim's three tones and seven lines, and Terminate's thirteen lines and
// last tone, give or take a second.
constexpr uint64_t kInterimSeconds = 22;
constexpr uint64_t kTerminateSeconds = 27;

TimeOfDay TimeAt(uint64_t second_of_day) {
  second_of_day %= kSecondsPerDay;
  TimeOfDay t;
  t.hour = static_cast<uint16_t>(second_of_day / 3600);
  t.minute = static_cast<uint16_t>(second_of_day / 60 % 60);
  t.second = static_cast<uint16_t>(second_of_day % 60);
  return t;
}

// Seconds from `from` (a second of the day) until the end test first passes
// for the end time, trying each minute of the day to come; nothing when it
// never does.
std::optional<uint64_t> SecondsUntilPassed(uint64_t from, uint16_t end_hour, uint16_t end_minute) {
  for (uint64_t wait = 0; wait <= kSecondsPerDay;) {
    const TimeOfDay t = TimeAt(from + wait);
    if (EndTimePassed(t, end_hour, end_minute)) return wait;
    wait += 60 - t.second;  // the test's answer changes only with the minute
  }
  return std::nullopt;
}

std::string ClockTime(uint16_t hour, uint16_t minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u", unsigned{hour}, unsigned{minute});
  return text;
}

}  // namespace

RenderPlan PlanRender(const RenderSession& r) {
  RenderPlan plan;
  // Both ends by the stage clock's own sum, from the start's hour and minute.
  SessionClock clock;
  clock.StartHour = r.start.hour;
  clock.StartMinute = r.start.minute;
  SetSessionEnd(clock, r.stage1.Hours, r.stage1.Minutes);
  plan.stage1_end_hour = clock.SessionEndHour;
  plan.stage1_end_minute = clock.SessionEndMinute;
  SetSessionEnd(clock, r.total.Hours, r.total.Minutes);
  plan.session_end_hour = clock.SessionEndHour;
  plan.session_end_minute = clock.SessionEndMinute;

  const uint64_t start = (uint64_t{r.start.hour} * 60 + r.start.minute) * 60 + r.start.second;
  // No key stands for a key that never comes.
  const uint64_t key = r.key_after_micros ? *r.key_after_micros / kMicrosPerSecond : UINT64_MAX;

  const auto stage1 = SecondsUntilPassed(start, plan.stage1_end_hour, plan.stage1_end_minute);
  plan.stage1_by_key = !stage1 || key < *stage1;
  plan.stage1_seconds = plan.stage1_by_key ? std::min(key, kSecondsPerDay) : *stage1;

  // Stage 2 first looks at the clock after Interim and its first pass.
  const uint64_t stage2 = plan.stage1_seconds + kInterimSeconds;
  const auto until_end =
      SecondsUntilPassed(start + stage2, plan.session_end_hour, plan.session_end_minute);
  const uint64_t until_key = key > stage2 ? key - stage2 : 0;
  plan.session_by_key = !until_end || until_key < *until_end;
  plan.session_seconds = stage2 + (plan.session_by_key ? until_key : *until_end);
  // Counted from the start alone, the end time would pass sooner: Stage 1
  // outlasted it, and the session waits for its next turn.
  if (!plan.session_by_key && until_end) {
    const auto from_start =
        SecondsUntilPassed(start, plan.session_end_hour, plan.session_end_minute);
    plan.session_next_day = from_start && *from_start<stage2&& * until_end> 0;
  }
  plan.length_seconds = plan.session_seconds + kTerminateSeconds;
  return plan;
}

std::string SpokenLength(uint64_t seconds) {
  const uint64_t h = seconds / 3600, min = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) return std::to_string(h) + " h " + std::to_string(min) + " min";
  if (min > 0) return std::to_string(min) + " min" + (s > 0 ? " " + std::to_string(s) + " s" : "");
  return std::to_string(s) + " s";
}

std::string DescribeRenderPlan(const RenderSession& r, const RenderPlan& plan) {
  char start[32];
  std::snprintf(start, sizeof start, "%02u:%02u:%02u", unsigned{r.start.hour},
                unsigned{r.start.minute}, unsigned{r.start.second});
  const auto until = [&](uint64_t seconds, bool by_key) {
    if (by_key) return std::string("until the key");
    const TimeOfDay t =
        TimeAt((uint64_t{r.start.hour} * 60 + r.start.minute) * 60 + r.start.second + seconds);
    return "to " + ClockTime(t.hour, t.minute);
  };
  std::string line = "from " + std::string(start) + ", Stage 1 runs about " +
                     SpokenLength(plan.stage1_seconds) + " (" +
                     until(plan.stage1_seconds, plan.stage1_by_key) + ") and the session about " +
                     SpokenLength(plan.length_seconds) + " (Stage 2 " +
                     until(plan.session_seconds, plan.session_by_key);
  if (plan.session_next_day) {
    line += " the next day, as its end time " +
            ClockTime(plan.session_end_hour, plan.session_end_minute) +
            " passes while Stage 1 still runs)";
  } else {
    line += ")";
  }
  return line;
}

}  // namespace kalmir
