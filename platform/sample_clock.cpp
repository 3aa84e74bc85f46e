#include "platform/sample_clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalmir {
namespace {

// The loop's bandwidth in Hz after `blocks` requests: wide while it locks,
// then narrower in steps. At the narrowest, a request 40 ms off its place
// moves the estimate by about 0.1 ms, spread over the following seconds.
double Bandwidth(int64_t blocks, double period_micros) {
  const double seconds = static_cast<double>(blocks) * period_micros / 1e6;
  if (seconds < 2) return 1.0;
  if (seconds < 6) return 0.3;
  if (seconds < 15) return 0.08;
  return 0.02;
}

void Start(SampleClock& c, uint64_t now_micros, int64_t frame) {
  c.locked = true;
  c.blocks = 1;
  c.frame = frame;
  c.period = 1e6 * c.block / c.rate;
  c.time = static_cast<double>(now_micros);
  c.next_time = c.time + c.period;
  c.last_error = 0;
}

}  // namespace

SampleClock MakeSampleClock(int rate, int block) {
  SampleClock c;
  c.rate = rate;
  c.block = block;
  c.period = 1e6 * block / rate;
  return c;
}

void SampleClockRequest(SampleClock& c, uint64_t now_micros, int64_t frame) {
  // Requests follow one another block by block; anything else (a first
  // request, frames skipped) starts the loop afresh.
  if (!c.locked || frame != c.frame + c.block) {
    Start(c, now_micros, frame);
    return;
  }
  const double error = static_cast<double>(now_micros) - c.next_time;
  if (std::fabs(error) > kRelockMicros) {
    Start(c, now_micros, frame);
    return;
  }
  // One request's error counts for at most kErrorClampMicros: a callback
  // held up by a busy machine, or one of a burst, is an outlier, not news
  // about the device's clock, and must not swing the estimate.
  const double bandwidth = Bandwidth(c.blocks, c.period);
  const double counted = std::clamp(error, -kErrorClampMicros, kErrorClampMicros);
  const double omega = 2 * std::numbers::pi * bandwidth * c.period / 1e6;
  c.frame = frame;
  c.time = c.next_time;
  c.next_time += std::numbers::sqrt2 * omega * counted + c.period;
  c.period += omega * omega * counted;
  c.last_error = error;
  ++c.blocks;
}

double SampleClockFrame(const SampleClock& c, double micros) {
  const double span = c.next_time - c.time;
  return static_cast<double>(c.frame) + (micros - c.time) * c.block / span;
}

}  // namespace kalmir
