// Where a browser's audio context stands against the page's clock.
//
// The page can only look at the context's clock (currentTime) now and then.
// A look at `now` that finds the context at `context` micros of its frames
// says the context's frame 0 lay at about now - context on the page's
// clock: the origin. Looks come late (the page was busy, the context had
// just rendered), and early too: the context renders its frames in bursts,
// ahead of what the device plays. So single looks scatter by milliseconds.
// Their low tenth over two seconds scatters by a fraction of one.
//
// The origin moves: the sound device's clock runs at its own rate against
// the page's (a few hundred parts in a million fast, here, when the machine
// is busy; a sound card's crystal is off by up to a hundred or so). A line
// through those two-second points, over the last kLineSpanMicros, follows
// it: its slope is the device's rate against the page's clock, and it is
// where the tones' edges are placed. A point far off the line is left out
// (a busy machine scatters the looks more); two seconds of half-second parts
// off it, all on one side (one second when all are 10 ms off or more), say
// the stream stalled or moved, or the device lost time, as Chromium's does
// now and then: the line starts afresh from those parts but the first
// (which may straddle the move), at the rate it had. The looks of
// the first quarter second are left out: a context just started renders a
// burst of frames to fill its device's buffer, far ahead of what is heard.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace kalmir {

struct ContextClock {
  static constexpr double kPartMicros = 500'000;      // looks are gathered by half seconds
  static constexpr size_t kPartsPooled = 4;          // a point is the low tenth of two seconds
  static constexpr double kLineSpanMicros = 60'000'000;  // the line is fitted over this long
  static constexpr double kSlopeSpanMicros = 4'000'000;  // shorter than this, the line is flat
  static constexpr double kMovedMicros = 4'000;  // a point this far off the line is left out...
  static constexpr size_t kMovedParts = 4;  // ...and as many parts in a row so far off, on one side: the stream moved
  static constexpr double kFarMovedMicros = 10'000;  // parts this far off say it sooner
  static constexpr size_t kFarMovedParts = 2;
  static constexpr double kLowShare = 0.1;
  static constexpr double kSettleMicros = 250'000;  // the looks after the start's burst count

  double first_look = -1;
  std::deque<std::vector<double>> parts;  // the origins the looks gave, by half second
  double part_start = -1;
  std::deque<std::pair<double, double>> points;  // (page micros, origin)
  bool has_line = false;
  double slope = 0;     // page micros of origin per page micro
  double kept_slope = 0;  // the slope before the line last started afresh
  double at = 0;        // the line passes through (at, origin_at)
  double origin_at = 0;
  size_t seed_points = 0;  // the first points are those parts, until a two-second point comes
  std::vector<std::pair<double, double>> off_parts;  // parts off the line in a row: (page micros, origin)
  unsigned long restarts = 0;

  // The context's own word on when its frames are heard (its output
  // timestamps): the page's moments at which its frame 0 is heard, by the
  // last distinct timestamps.
  std::array<double, 64> heard{};
  size_t heard_kept = 0, heard_next = 0;
  double last_output_context = -1;
};

// A look at `now_micros` found the context at `context_micros`.
void LookAtContext(ContextClock& c, double now_micros, double context_micros);

// Where the context's frame 0 lies on the page's clock, as the line gives it
// for the moment `micros` (the line holds once there is one: see has_line).
double ContextOrigin(const ContextClock& c, double micros);

// The context says the frame at `context_micros` of its clock is heard at
// `page_micros` (an output timestamp; one it has said already is skipped).
void HearContext(ContextClock& c, double context_micros, double page_micros);

// How long after its place on the line, at `micros`, a frame is heard, by
// the median of the last output timestamps: the output latency the context
// itself measures. 0 until the line and half the timestamps kept are in.
double ContextOutputMicros(const ContextClock& c, double micros);

}  // namespace kalmir
