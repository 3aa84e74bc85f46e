// Where a run of tones goes on a sound device's frames: the anchor every
// edge is spaced from, and when it follows the device's clock.
//
// A backend maps each stamp onto the device's frames through a clock of its
// own (the desktop's sample_clock, the page's context_clock): that gives
// the edge's place on the clock's line. The anchor decides where the edge
// really goes. Every edge of a sound, up to the stop into silence (the
// back-to-back tones of a cycle included), keeps its spacing from the edge
// that set the anchor, so the tones last exactly as long as the program held
// them whatever the clock learns meanwhile. The timeline moves towards the
// clock's line only at a start from silence, and only where the silence
// left is at least kSilenceKeptShare of the one asked for, or
// kSilenceKeptMicros. It comes back in one move, at the first silence long
// enough to take it, where the stream moved (the two lie
// kFollowAtOnceMicros or more apart) or the timeline was not set by the
// clock's line (an edge came late, a start was placed before the clock had a
// line). A smaller difference it follows by at most kFollowStepMicros at
// each silence: a busy machine moves the clock's line by a millisecond or
// two (the first quiet second after a run of busy ones lies that much
// earlier than they did), and a return by all of it would move the next
// tone by as much against the ones before, a stumble in an even run of
// beeps. Steps that small are not heard, and the tones still reach the
// line: 3 ms in 20 silences. An edge whose frame has been rendered already
// goes at the first free frame, and the edges after it keep their spacing
// from there. Each move by a millisecond or more is kept in `shifts`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalmir {

// A return to the clock leaves at least this share of the silence asked
// for, so that two tones still sound clearly apart: a stalled server's
// 115 ms comes back within one of Stage 1's 195 ms silences.
inline constexpr double kSilenceKeptShare = 0.25;
// A silence this long still parts two tones clearly, however long the one
// asked for.
inline constexpr double kSilenceKeptMicros = 100'000;
// Moves towards the clock smaller than this go without a report: the
// clock's line moves by microseconds as it learns, and the steps below are
// smaller still.
inline constexpr double kShiftReportMicros = 1'000;
// A difference from the clock's line this large means the stream moved, as
// it does for the desktop's clock itself: the timeline follows it in one move.
inline constexpr double kFollowAtOnceMicros = 4'000;
// A smaller one it follows by at most this much at each silence, so that no
// spacing of the tones changes by more: an even run of beeps stays even
// within a fraction of a millisecond.
inline constexpr double kFollowStepMicros = 150;

// A start (hz > 0) or a stop (hz == 0) of the tone, stamped on the monotonic clock.
struct ToneRequest {
  uint64_t at_micros = 0;
  uint16_t hz = 0;
};

// A move of the timeline against the stamps, at a start from silence.
struct ToneShift {
  uint64_t at_micros = 0;  // the stamp of the start it was made at
  double by_micros = 0;    // later (> 0) or earlier than the tones before it
  bool late = false;       // its frame had been rendered: it went at the first free one
};

inline constexpr size_t kShiftsKept = 64;

struct ToneAnchor {
  ToneAnchor() { shifts.reserve(kShiftsKept); }

  // The edge the run of tones being placed is spaced from: its stamp and
  // fractional frame (the centre of its ramp).
  bool anchored = false;
  uint64_t anchor_micros = 0;
  double anchor_frame = 0;
  bool on_line = false;           // the timeline was last set by the clock's line
  double last_frame = 0;          // the last edge placed
  bool sounding = false;          // the last edge placed was a start
  uint64_t late_edges = 0;        // edges whose frame had been rendered
  int64_t worst_late_frames = 0;  // the furthest one of them was moved
  std::vector<ToneShift> shifts;  // the first kShiftsKept of them
  uint64_t shift_count = 0;       // all of them
};

// The frame, fractional, where the edge `r` goes: the clock's line puts it
// at `mapped` (`on_clock_line`: the clock has a line, else `mapped` is a
// stand-in), and a frame lasts `micros_per_frame` at the device's rate.
double AnchorEdge(ToneAnchor& a, const ToneRequest& r, double mapped, double micros_per_frame,
                  bool on_clock_line);

// The edge just anchored went `late_frames` (more than 0) after the frame
// asked for, which had been rendered, to `placed`: the edges after it keep
// their spacing from there.
void AnchorLate(ToneAnchor& a, const ToneRequest& r, double placed, int64_t late_frames,
                double micros_per_frame);

}  // namespace kalmir
