// Plays the program's tone requests on a sound device at a fixed latency.
//
// The program stamps each start and stop of the tone with the moment its
// schedule gives it. Each time the device asks for a block, the player
// updates the device's sample clock (platform/sample_clock), places every
// new edge, then renders the block.
//
// A tone is never lost, cut or run into another. A start from silence goes
// at the frame its stamp plus the latency maps to through the clock: its
// place depends on its stamp alone, never on when a callback happened to
// run. Every later edge of the same tone, up to the stop into silence (the
// back-to-back tones of a cycle included), keeps its spacing from that
// start, so the tones last exactly as long as the program held them
// whatever the clock learns meanwhile. An edge whose frame has already been
// rendered goes at the first free frame, and the edges after it keep their
// spacing from it. The timeline moves towards the clock only at a start
// from silence, and only where the silence left is at least
// kSilenceKeptShare of the one asked for, or kSilenceKeptMicros. It comes
// back in one move, at the first silence long enough to take it, where the
// stream moved (the two lie kFollowAtOnceMicros or more apart) or the
// timeline was not set by the clock's line (an edge came late, a start was
// placed before the clock had a line). A smaller difference it follows by
// at most kFollowStepMicros at each silence: a busy machine moves the
// clock's line by a millisecond or two (the first quiet second after a run
// of busy ones lies that much earlier than they did), and a return by all
// of it would move the next tone by as much against the ones before, a
// stumble in an even run of beeps. Steps that small are not heard, and the
// tones still reach the line: 3 ms in 20 silences.
// Each move by a millisecond or more is kept in `shifts`.
//
// Until the clock has a line (a new stream is still starting), a start from
// silence is placed against the block being asked for, at the latency plus
// kUnsettledMarginMicros: late enough that no callback's lateness puts it
// into frames already rendered.
//
// Free of any sound system; the desktop backend calls PlayToneBlock from its
// audio callback.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/playback/sample_clock.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {

inline constexpr uint64_t kUnsettledMarginMicros = 50'000;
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
// it does for the clock itself: the timeline follows it in one move.
inline constexpr double kFollowAtOnceMicros = kRelockMicros;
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

struct TonePlayer {
  TonePlayer(int rate, uint64_t latency_micros);

  SampleClock clock;
  ToneSynth synth;
  uint64_t latency_micros;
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

inline constexpr size_t kShiftsKept = 64;

// The device asks at `now_micros` for the next out.size() frames; `requests`
// (in stamp order) arrived since the last block.
void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out);

}  // namespace kalmir
