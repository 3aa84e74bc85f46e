#include "platform/playback/tone_player.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// The timeline follows at once a difference that would have the clock itself
// say the stream moved.
static_assert(kFollowAtOnceMicros == kRelockMicros);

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

void Place(TonePlayer& p, const ToneRequest& r, uint64_t now) {
  const double micros_per_frame = p.clock.nominal + p.clock.slope;
  const double frame =
      AnchorEdge(p, r, Mapped(p, r.at_micros, now), micros_per_frame, p.clock.has_line);
  const int64_t wanted = std::llround(frame);
  const int64_t late = PlaceToneEdge(p.synth, wanted, r.hz);
  if (late > 0) {
    AnchorLate(p, r, static_cast<double>(wanted + late), late, micros_per_frame);
  }
}

}  // namespace

TonePlayer::TonePlayer(int rate, uint64_t latency)
    : clock(MakeSampleClock(rate)), synth(rate), latency_micros(latency) {}

void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out) {
  SampleClockRequest(p.clock, now_micros, p.synth.frames_done, static_cast<int>(out.size()));
  for (const ToneRequest& r : requests) Place(p, r, now_micros);
  RenderTone(p.synth, out);
}

}  // namespace kalmir
