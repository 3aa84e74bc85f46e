#include "platform/playback/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// The correction that rounds off a step of the square wave, t being the phase
// since the step (0..1, 1 being the next step) and dt the phase advance per
// frame. It removes most of the aliasing that a bare square wave folds back
// into the audible range.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

bool Audible(const ToneSynth& s, uint16_t hz) {
  return hz > 0 && 2 * int{hz} < s.rate;
}

void Apply(ToneSynth& s, const ToneSynth::Edge& edge) {
  if (edge.hz == 0 || !Audible(s, edge.hz)) {
    s.gain_target = 0;
    return;
  }
  // A tone that starts from silence starts a quarter into its period, on the
  // flat top of the wave rather than on a step.
  if (s.gain == 0) s.phase = 0.25;
  s.hz = edge.hz;
  s.gain_target = 1;
}

}  // namespace

ToneSynth::ToneSynth(int sample_rate)
    : rate(sample_rate),
      ramp_frames(std::max(2, static_cast<int>(sample_rate * kToneRampMicros / 1000000))) {
  edges.reserve(64);
}

int64_t PlaceToneEdge(ToneSynth& s, int64_t frame, uint16_t hz) {
  const int64_t wanted = frame - s.ramp_frames / 2;
  int64_t at = std::max(wanted, s.frames_done);
  if (!s.edges.empty()) at = std::max(at, s.edges.back().frame);
  s.edges.push_back({at, hz});
  return at - wanted;
}

void RenderTone(ToneSynth& s, std::span<float> out) {
  const int64_t frames = static_cast<int64_t>(out.size());
  const double step = 1.0 / s.ramp_frames;
  size_t next = 0;
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t frame = s.frames_done + i;
    while (next < s.edges.size() && s.edges[next].frame <= frame) Apply(s, s.edges[next++]);

    if (s.gain < s.gain_target) s.gain = std::min(s.gain_target, s.gain + step);
    if (s.gain > s.gain_target) s.gain = std::max(s.gain_target, s.gain - step);
    if (s.gain == 0) {
      out[i] = 0.0f;
      continue;
    }
    const double dt = s.hz / s.rate;
    // The phase since the falling step, half a period after the rising one.
    // Just below the step, phase + 0.5 may round up to exactly 1: taken as
    // it is, that is the end of the period, where the correction meets the
    // step halfway; wrapped to 0 it would read as just after the step, and
    // the correction would double the level instead of cancelling it.
    const double since_fall = s.phase < 0.5 ? s.phase + 0.5 : s.phase + 0.5 - 1.0;
    double value = s.phase < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(s.phase, dt);
    value -= PolyBlep(since_fall, dt);
    out[i] = static_cast<float>(kToneAmplitude * s.gain * value);
    s.phase += dt;
    if (s.phase >= 1.0) s.phase -= 1.0;
  }
  s.edges.erase(s.edges.begin(), s.edges.begin() + static_cast<ptrdiff_t>(next));
  s.frames_done += frames;
}

}  // namespace kalmir
