#include "platform/playback/tone_player.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// Where the clock puts an edge stamped `at`. Without a line, the block being
// asked for at `now` stands in for the lower edge, with a margin for how
// late the request may have come.
double Mapped(const TonePlayer& p, uint64_t at, uint64_t now) {
  if (p.clock.has_line) {
    return SampleClockFrame(p.clock, static_cast<double>(at + p.latency_micros));
  }
  const double ahead = static_cast<double>(at + p.latency_micros + kUnsettledMarginMicros) -
                       static_cast<double>(now);
  return static_cast<double>(p.synth.frames_done) + ahead / p.clock.nominal;
}

void Record(TonePlayer& p, uint64_t at, double by_frames, bool late) {
  ++p.shift_count;
  if (p.shifts.size() < kShiftsKept) {
    p.shifts.push_back({at, by_frames * (p.clock.nominal + p.clock.slope), late});
  }
}

// Whether the timeline, spaced from its anchor at `spaced`, goes back to the
// clock's line at `mapped` in one move rather than step by step: when it was
// set by something else than the line (a late edge, a start before the clock
// had a line), or when the two lie so far apart that the stream itself must
// have moved.
bool FollowAtOnce(const TonePlayer& p, double spaced, double mapped) {
  return !p.on_line || std::fabs(mapped - spaced) * p.clock.nominal >= kFollowAtOnceMicros;
}

void Place(TonePlayer& p, const ToneRequest& r, uint64_t now) {
  const double mapped = Mapped(p, r.at_micros, now);
  double frame = mapped;
  bool reanchor = true, to_line = true;
  if (p.anchored) {
    const double spaced = p.anchor_frame + static_cast<double>(r.at_micros - p.anchor_micros) /
                                               (p.clock.nominal + p.clock.slope);
    frame = spaced;
    reanchor = to_line = false;
    if (!p.sounding && r.hz != 0) {
      // A start from silence: towards the clock if the silence left is at
      // least a share of the one asked for, or long anyway. A start at the very
      // stamp of the stop before it (tones back to back) has no silence to
      // take a move, however little the clock moved.
      const bool at_once = FollowAtOnce(p, spaced, mapped);
      const double most = kFollowStepMicros / p.clock.nominal;
      const double to = at_once ? mapped : spaced + std::clamp(mapped - spaced, -most, most);
      const double asked = spaced - p.last_frame, left = to - p.last_frame;
      if (asked > 0 &&
          left >= std::min(asked * kSilenceKeptShare, kSilenceKeptMicros / p.clock.nominal)) {
        frame = to;
        reanchor = true;
        to_line = at_once;
        const double by = to - spaced;
        if (std::fabs(by) * p.clock.nominal >= kShiftReportMicros)
          Record(p, r.at_micros, by, false);
      }
    }
  }
  const int64_t wanted = std::llround(frame);
  const int64_t late = PlaceToneEdge(p.synth, wanted, r.hz);
  if (late > 0) {
    ++p.late_edges;
    p.worst_late_frames = std::max(p.worst_late_frames, late);
    // The edges after it keep their spacing from where it went.
    Record(p, r.at_micros, static_cast<double>(late), true);
    frame = static_cast<double>(wanted + late);
    reanchor = true;
  }
  if (reanchor) {
    p.anchored = true;
    p.anchor_micros = r.at_micros;
    p.anchor_frame = frame;
  }
  if (late > 0) {
    p.on_line = false;
  } else if (to_line) {
    p.on_line = p.clock.has_line;
  }
  p.last_frame = frame;
  p.sounding = r.hz != 0;
}

}  // namespace

TonePlayer::TonePlayer(int rate, uint64_t latency)
    : clock(MakeSampleClock(rate)), synth(rate), latency_micros(latency) {
  shifts.reserve(kShiftsKept);
}

void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out) {
  SampleClockRequest(p.clock, now_micros, p.synth.frames_done, static_cast<int>(out.size()));
  for (const ToneRequest& r : requests) Place(p, r, now_micros);
  RenderTone(p.synth, out);
}

}  // namespace kalmir
