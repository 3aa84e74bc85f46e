#include "platform/playback/sample_clock.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// Lays the line under the kept lows. No request comes before the server has
// room, so a second whose earliest request is late (a busy second) tells
// nothing of where the stream is; only the earliest seconds do.
//  - The slope: least squares through the quiet seconds, those within
//    kQuietBandMicros of the lows' lower hull (its edge across their middle),
//    once they span enough time to tell it from their scatter. Until then
//    the line is flat.
//  - The intercept: the line touches the earliest low and no low lies
//    below it.
void Fit(SampleClock& c) {
  const size_t n = c.lows.size();
  if (n == 0) return;
  c.slope = 0;
  const double span_micros = (c.lows.back().first - c.lows.front().first) * c.nominal;
  if (n >= kSegmentsForSlope && span_micros >= kSlopeSpanMicros) {
    // The lower hull, by Andrew's monotone chain: the lows come in frame order.
    std::array<std::pair<double, double>, kSegmentsKept + 1> hull;
    size_t h = 0;
    double mean_x = 0;
    for (const auto& p : c.lows) {
      mean_x += p.first;
      while (h >= 2) {
        const auto& a = hull[h - 2];
        const auto& b = hull[h - 1];
        const double cross = (b.first - a.first) * (p.second - a.second) -
                             (b.second - a.second) * (p.first - a.first);
        if (cross > 0) break;  // b stays below the chord from a to p
        --h;
      }
      hull[h++] = p;
    }
    mean_x /= static_cast<double>(n);
    size_t k = 1;
    while (k + 1 < h && hull[k].first < mean_x) ++k;
    const auto& a = hull[k - 1];
    const auto& b = hull[k];
    const double hull_slope = (b.second - a.second) / (b.first - a.first);
    const double hull_intercept = a.second - hull_slope * a.first;
    // Least squares through the quiet seconds.
    size_t quiet = 0;
    double first_x = 0, last_x = 0, sx = 0, sy = 0;
    for (const auto& [x, y] : c.lows) {
      if (y - (hull_intercept + hull_slope * x) > kQuietBandMicros) continue;
      if (quiet == 0) first_x = x;
      last_x = x;
      sx += x;
      sy += y;
      ++quiet;
    }
    if (quiet >= kSegmentsForSlope && (last_x - first_x) * c.nominal >= kSlopeSpanMicros) {
      const double mean_qx = sx / quiet, mean_qy = sy / quiet;
      double sxx = 0, sxy = 0;
      for (const auto& [x, y] : c.lows) {
        if (y - (hull_intercept + hull_slope * x) > kQuietBandMicros) continue;
        sxx += (x - mean_qx) * (x - mean_qx);
        sxy += (x - mean_qx) * (y - mean_qy);
      }
      if (sxx > 0) c.slope = sxy / sxx;
    }
  }
  c.intercept = c.lows.front().second - c.slope * c.lows.front().first;
  for (const auto& [x, y] : c.lows) c.intercept = std::min(c.intercept, y - c.slope * x);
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
