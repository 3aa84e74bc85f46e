#include "platform/playback/sample_clock.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// Fits the line through the kept lows: least squares, with the slope taken
// only once they span enough time to tell it from their scatter.
void Fit(SampleClock& c) {
  const size_t n = c.lows.size();
  if (n == 0) return;
  double mean_x = 0, mean_y = 0;
  for (const auto& [x, y] : c.lows) {
    mean_x += x;
    mean_y += y;
  }
  mean_x /= n;
  mean_y /= n;
  double sxx = 0, sxy = 0;
  for (const auto& [x, y] : c.lows) {
    sxx += (x - mean_x) * (x - mean_x);
    sxy += (x - mean_x) * (y - mean_y);
  }
  const double span_micros = (c.lows.back().first - c.lows.front().first) * c.nominal;
  c.slope = n >= kSegmentsForSlope && span_micros >= 4 * kSegmentMicros && sxx > 0 ? sxy / sxx : 0;
  c.intercept = mean_y - c.slope * mean_x;
}

// The stream moved: learn afresh once the requests settle. The line in use
// stays until then.
void Restart(SampleClock& c) {
  c.lows.clear();
  c.segment_open = false;
  c.settled = false;
  c.keep_line = c.has_line;
  ++c.relocks;
}

// Whether the requests of the last kSettleMicros, up to the one at `now`,
// came at the device's pace: they asked for about as many frames as that
// time plays, with no long gap among them.
bool Paced(const SampleClock& c, double now) {
  const double from = now - kSettleMicros;
  double frames = 0, later = now;
  for (size_t k = 0; k < c.recent_count; ++k) {
    const SampleClock::Request& r =
        c.recent[(c.recent_next + c.recent.size() - 1 - k) % c.recent.size()];
    if (later - r.at > kSettleGapMicros) return false;
    if (r.at <= from) {
      const double expected = kSettleMicros / c.nominal;
      return std::fabs(frames - expected) <= kSettleTolerance * expected;
    }
    frames += r.frames;
    later = r.at;
  }
  return false;  // the requests kept do not reach back that far yet
}

}  // namespace

SampleClock MakeSampleClock(int rate) {
  SampleClock c;
  c.nominal = 1e6 / rate;
  return c;
}

void SampleClockRequest(SampleClock& c, uint64_t now_micros, int64_t frame, int frames) {
  // Requests follow one another block by block; a jump in the frames (the
  // device was reopened) starts afresh.
  if (c.next_frame >= 0 && frame != c.next_frame) {
    Restart(c);
    c.recent_count = 0;
    c.has_line = c.keep_line = false;  // the old line counts other frames
  }
  c.next_frame = frame + frames;
  const double now = static_cast<double>(now_micros);
  c.recent[c.recent_next] = {now, frames};
  c.recent_next = (c.recent_next + 1) % c.recent.size();
  c.recent_count = std::min(c.recent_count + 1, c.recent.size());
  if (!c.settled) {
    if (!Paced(c, now)) return;
    c.settled = true;
    c.settled_at = now;
    ++c.settles;
  }
  const double offset = now - static_cast<double>(frame) * c.nominal;

  if (!c.segment_open) {
    c.segment_open = true;
    c.segment_start = now;
    c.segment_low = offset;
    c.segment_low_frame = frame;
  } else if (offset < c.segment_low) {
    c.segment_low = offset;
    c.segment_low_frame = frame;
  }
  // Until the first second is complete the line is the earliest request so
  // far, unless there is an older line to keep.
  if (c.lows.empty() && !c.keep_line) {
    c.has_line = true;
    c.intercept = c.segment_low;
    c.slope = 0;
  }
  if (now - c.segment_start < kSegmentMicros) return;

  // A second is complete: its earliest request joins the line, unless it
  // says the stream moved.
  const double x = static_cast<double>(c.segment_low_frame), y = c.segment_low;
  c.segment_open = false;
  const double off = c.lows.empty() ? 0 : y - (c.intercept + c.slope * x);
  if (off < -kRelockMicros) {
    Restart(c);
    return;
  }
  if (off > kRelockMicros) {
    // Late by about the same as the late second before: the stream may have
    // moved. Late by another amount: a busy second, no more.
    if (c.late_seconds > 0 && std::fabs(off - c.late_offset) <= kRelockMicros) {
      ++c.late_seconds;
    } else {
      c.late_seconds = 1;
      c.late_offset = off;
    }
    if (c.late_seconds >= kMovedSeconds) {
      c.late_seconds = 0;
      Restart(c);
    }
    return;
  }
  c.late_seconds = 0;
  c.lows.push_back({x, y});
  c.has_line = true;
  c.keep_line = false;
  if (c.lows.size() > kSegmentsKept) c.lows.erase(c.lows.begin());
  Fit(c);
}

double SampleClockFrame(const SampleClock& c, double micros) {
  return (micros - c.intercept) / (c.nominal + c.slope);
}

double SampleClockMicros(const SampleClock& c, double frame) {
  return frame * (c.nominal + c.slope) + c.intercept;
}

}  // namespace kalmir
