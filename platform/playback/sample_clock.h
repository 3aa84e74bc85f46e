// Maps the monotonic clock onto the frames of a sound device.
//
// The device asks for one block of frames at a time, on its own schedule: a
// sound server asks as its buffer drains, in steps of its own processing, and
// a callback may run late when the machine is busy. The count of frames
// handed over is exact; the moment of any single request is not. But no
// request comes before the server has room for it, and the server's room
// follows its playing, which runs at a steady rate. So the earliest requests
// trace a straight line against the frame count: the lower edge of the
// schedule. Late callbacks, stalls and the catching up after them all lie
// above it and never move it.
//
// Not at first, though. A new stream is asked for a burst of blocks at once,
// to fill the server's buffer, and then for nothing until the server starts
// playing it: measured through PulseAudio, five blocks (107 ms of frames) in
// a tenth of a millisecond, then nothing for about a second. A line through
// the burst lies that second before the true one. So the clock learns only
// from requests that have come at the device's pace for kSettleMicros: as
// many frames asked for as that time plays, with no long gap. Until then it
// has no line (`has_line`), and after the stream moved (below) it keeps the
// line it had until the new one has settled.
//
// Once settled, the clock keeps the earliest request of each second and lays
// a line under those of the last minute, touching the earliest of them, its
// slope fitted through the quiet seconds (a busy machine makes whole seconds
// of requests late, never early); the line's slope is the device's rate
// against the monotonic clock, and a moment maps to a frame through it.
// The line changes only when a second is complete, by microseconds, so an
// edge's place depends on its stamp alone. A second whose earliest request
// comes before the line by more than kRelockMicros means the stream itself
// moved (the server changed its buffering): no request can come before the
// server has room. One that comes after it may only be a busy second, the
// whole of it late (a compile beside the session, a server without real-time
// priority); such seconds are left out of the line, and only
// kMovedSeconds of them in a row that agree with each other say the stream
// moved (it ran dry, the server stalled). Either way the clock then learns
// afresh, once the requests have settled again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalmir {

inline constexpr double kSegmentMicros = 1'000'000;  // one lower-edge point per second
inline constexpr size_t kSegmentsKept = 60;          // a minute of them
inline constexpr double kRelockMicros = 4'000;
inline constexpr int kMovedSeconds = 3;
inline constexpr size_t kSegmentsForSlope = 5;         // fewer seconds give the line no slope
inline constexpr double kSlopeSpanMicros = 4'000'000;  // nor do seconds spanning less
// Seconds whose earliest request lies this close to the lowest ones are the
// quiet seconds the slope is taken from.
inline constexpr double kQuietBandMicros = 500;
// How long requests must have come at the device's pace before the clock
// learns from them, and how far their frames may differ from that time's
// (the server's processing steps hand out two or three blocks at once).
inline constexpr double kSettleMicros = 250'000;
inline constexpr double kSettleTolerance = 0.3;
// A gap between two requests longer than this is no pace at all.
inline constexpr double kSettleGapMicros = 100'000;

struct SampleClock {
  double nominal = 0;       // microseconds per frame at the device's rate
  int64_t next_frame = -1;  // the frame the next request should start at

  // The latest requests, for the pace check: a ring of (moment, frames).
  struct Request {
    double at = 0;
    int frames = 0;
  };
  std::array<Request, 64> recent{};
  size_t recent_next = 0, recent_count = 0;
  bool settled = false;   // learning from requests at the device's pace
  uint64_t settles = 0;   // times the requests settled
  double settled_at = 0;  // when they last did

  // The second being collected.
  double segment_start = 0;
  double segment_low = 0;  // earliest request offset so far (see below)
  int64_t segment_low_frame = 0;
  bool segment_open = false;
  // Earliest request offset of each finished second, with its frame. A
  // request's offset is its moment less frame * nominal.
  std::vector<std::pair<double, double>> lows;  // (frame, offset), oldest first
  // The line in use: a request for frame f comes no earlier than
  // f * (nominal + slope) + intercept. Valid once `has_line`.
  bool has_line = false;
  // After the stream moved, the old line stays in use until the new one has
  // a whole second behind it: an earliest-so-far line would move by the
  // server's processing steps as it fills, and each move shift the tones.
  bool keep_line = false;
  // Complete seconds in a row whose earliest request came after the line by
  // more than kRelockMicros, and the offset from it the first of them had.
  int late_seconds = 0;
  double late_offset = 0;
  double intercept = 0;
  double slope = 0;
  uint64_t relocks = 0;  // times the stream moved and the clock learnt afresh
};

// A clock for a device of `rate` frames a second.
SampleClock MakeSampleClock(int rate);

// The device asks, at `now_micros`, for `frames` frames starting at `frame`.
void SampleClockRequest(SampleClock& c, uint64_t now_micros, int64_t frame, int frames);

// The frame, fractional, that the lower edge reaches at `micros`. Valid once
// the clock has a line.
double SampleClockFrame(const SampleClock& c, double micros);

// The moment at which the lower edge reaches `frame`: SampleClockFrame's
// inverse.
double SampleClockMicros(const SampleClock& c, double frame);

}  // namespace kalmir
