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

void Restart(SampleClock& c) {
  c.lows.clear();
  c.segment_open = false;
  c.slope = 0;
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
    ++c.relocks;
  }
  c.next_frame = frame + frames;
  const double now = static_cast<double>(now_micros);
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
  // Until the first second is complete the line is the earliest request so far.
  if (c.lows.empty()) {
    c.intercept = c.segment_low;
    c.slope = 0;
  }
  if (now - c.segment_start < kSegmentMicros) return;

  // A second is complete: its earliest request joins the line.
  const double x = static_cast<double>(c.segment_low_frame), y = c.segment_low;
  c.segment_open = false;
  if (!c.lows.empty() && std::fabs(y - (c.intercept + c.slope * x)) > kRelockMicros) {
    Restart(c);
    ++c.relocks;
  }
  c.lows.push_back({x, y});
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
