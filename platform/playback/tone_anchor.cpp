#include "platform/playback/tone_anchor.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

void Record(ToneAnchor& a, uint64_t at, double by_frames, double micros_per_frame, bool late) {
  ++a.shift_count;
  if (a.shifts.size() < kShiftsKept) a.shifts.push_back({at, by_frames * micros_per_frame, late});
}

}  // namespace

double AnchorEdge(ToneAnchor& a, const ToneRequest& r, double mapped, double micros_per_frame,
                  bool on_clock_line) {
  double frame = mapped;
  bool reanchor = true, to_line = true;
  if (a.anchored) {
    const double spaced =
        a.anchor_frame + static_cast<double>(r.at_micros - a.anchor_micros) / micros_per_frame;
    frame = spaced;
    reanchor = to_line = false;
    if (!a.sounding && r.hz != 0) {
      // A start from silence: towards the clock if the silence left is at
      // least a share of the one asked for, or long anyway. A start at the
      // very stamp of the stop before it (tones back to back) has no silence
      // to take a move, however little the clock moved.
      const bool at_once =
          !a.on_line || std::fabs(mapped - spaced) * micros_per_frame >= kFollowAtOnceMicros;
      const double most = kFollowStepMicros / micros_per_frame;
      const double to = at_once ? mapped : spaced + std::clamp(mapped - spaced, -most, most);
      const double asked = spaced - a.last_frame, left = to - a.last_frame;
      if (asked > 0 &&
          left >= std::min(asked * kSilenceKeptShare, kSilenceKeptMicros / micros_per_frame)) {
        frame = to;
        reanchor = true;
        to_line = at_once;
        const double by = to - spaced;
        if (std::fabs(by) * micros_per_frame >= kShiftReportMicros) {
          Record(a, r.at_micros, by, micros_per_frame, false);
        }
      }
    }
  }
  if (reanchor) {
    a.anchored = true;
    a.anchor_micros = r.at_micros;
    a.anchor_frame = frame;
  }
  if (to_line) a.on_line = on_clock_line;
  a.last_frame = frame;
  a.sounding = r.hz != 0;
  return frame;
}

void AnchorLate(ToneAnchor& a, const ToneRequest& r, double placed, int64_t late_frames,
                double micros_per_frame) {
  ++a.late_edges;
  a.worst_late_frames = std::max(a.worst_late_frames, late_frames);
  Record(a, r.at_micros, static_cast<double>(late_frames), micros_per_frame, true);
  a.anchored = true;
  a.anchor_micros = r.at_micros;
  a.anchor_frame = a.last_frame = placed;
  a.on_line = false;
}

}  // namespace kalmir
