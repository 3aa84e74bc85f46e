// What a render will do, worked out before it starts: when Stage 1 and the
// session end, by the end test a session uses, so the person sees at once a
// typo that makes a session last a day, and the progress bar has a length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "render/session_timeline.h"

namespace kalmir {

// Seconds from the start of the graphics half. The stages end at the first
// check after these moments, so a render runs somewhat longer: until the
// running cycle or pass is over.
struct RenderPlan {
  uint64_t stage1_seconds = 0;   // until Stage 1's end time passes, or the key
  uint64_t session_seconds = 0;  // until the session's end time passes, or the key
  uint64_t length_seconds = 0;   // the whole graphics half, Interim and Terminate included
  uint16_t stage1_end_hour = 0, stage1_end_minute = 0;    // the end times the
  uint16_t session_end_hour = 0, session_end_minute = 0;  // stage clock sets
  bool stage1_by_key = false;   // the key comes before Stage 1's end time passes
  bool session_by_key = false;  // the key ends Stage 2
  // The session's end time passes before Stage 1 is over, so Stage 2 runs
  // until it comes round again, a day later.
  bool session_next_day = false;
};

// Works out `render`'s plan. An end time that never passes (minute 59) is
// taken to wait for the key; without one the render would not end, which the
// command line refuses before.
RenderPlan PlanRender(const RenderSession& render);

// The line told before a render starts: the start, how long Stage 1 and the
// whole session run, and when Stage 2 ends, with a plain word when the
// session's end comes only the next day.
std::string DescribeRenderPlan(const RenderSession& render, const RenderPlan& plan);

// A length of time as a person reads it: "2 h 5 min", "10 min 30 s", "45 s".
std::string SpokenLength(uint64_t seconds);

}  // namespace kalmir
