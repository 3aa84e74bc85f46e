// Maps the monotonic clock onto the frames of a sound device.
//
// The device asks for one block of frames at a time, on its own schedule: a
// sound server asks in bursts, a callback may run late. The count of frames
// handed over is exact; the moment of any single request is not. A
// delay-locked loop follows the requests and keeps a smooth estimate of when
// each block is asked for and how long a block lasts on the monotonic clock;
// any moment maps to a frame through that estimate, so no single request,
// early or late, moves where an edge of the tone lands. The loop starts wide,
// to lock within a second of the stream starting, and narrows until the
// jitter of one request shifts the mapping by a few microseconds.
//
// A request counts as at most kErrorClampMicros off the estimate, so the
// rare callback that a busy machine holds up hardly moves it, and a burst
// moves it no more than steady requests do. A request further than kRelockMicros from the estimate
// (the device stalled or dropped frames) starts the loop afresh.
#pragma once

#include <cstdint>

namespace kalmir {

inline constexpr double kRelockMicros = 250'000;
inline constexpr double kErrorClampMicros = 5'000;

struct SampleClock {
  int rate = 48000;  // frames per second
  int block = 2048;  // frames per request
  bool locked = false;
  int64_t blocks = 0;     // requests since the loop (re)started
  int64_t frame = 0;      // first frame of the latest request
  double time = 0;        // its estimated moment, in microseconds
  double next_time = 0;   // the estimated moment of the next request
  double period = 0;      // estimated microseconds per block
  double last_error = 0;  // the latest request's distance from the estimate
};

// A clock for a device of `rate` frames a second asking `block` at a time.
SampleClock MakeSampleClock(int rate, int block);

// The device asks, at `now_micros`, for the block that starts at `frame`.
void SampleClockRequest(SampleClock& c, uint64_t now_micros, int64_t frame);

// The frame, fractional, at which the estimated request schedule reaches
// `micros`. Valid once the clock has seen a request.
double SampleClockFrame(const SampleClock& c, double micros);

}  // namespace kalmir
