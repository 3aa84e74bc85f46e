#include "platform/playback/tone_player.h"

#include <algorithm>
#include <cmath>

namespace kalmir {

TonePlayer::TonePlayer(int rate, uint64_t latency)
    : clock(MakeSampleClock(rate)), synth(rate), latency_micros(latency) {}

void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out) {
  SampleClockRequest(p.clock, now_micros, p.synth.frames_done, static_cast<int>(out.size()));
  for (const ToneRequest& r : requests) {
    const double frame =
        SampleClockFrame(p.clock, static_cast<double>(r.at_micros + p.latency_micros));
    const int64_t late = PlaceToneEdge(p.synth, std::llround(frame), r.hz);
    if (late > 0) {
      ++p.late_edges;
      p.worst_late_frames = std::max(p.worst_late_frames, late);
    }
  }
  RenderTone(p.synth, out);
}

}  // namespace kalmir
