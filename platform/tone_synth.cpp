#include "platform/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace kalmir {
namespace {

// The correction that rounds off a step of the square wave, t being the phase
// since the step (0..1) and dt the phase advance per frame. It removes most of
// the aliasing that a bare square wave folds back into the audible range.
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
      ramp_frames(std::max(1, static_cast<int>(sample_rate * kToneRampMicros / 1000000))) {
  edges.reserve(64);
}

void RenderTone(ToneSynth& s, std::span<const ToneRequest> requests, uint64_t now_micros,
                std::span<float> out) {
  const int64_t frames = static_cast<int64_t>(out.size());
  for (const ToneRequest& r : requests) {
    // Every start after a stop is placed afresh, so that a drift between the
    // device's clock and the system's never builds up from tone to tone.
    if (!s.anchored || (r.hz != 0 && !s.requested_on)) {
      // A block of latency more than the least keeps the requests that follow
      // clear of the block being rendered when the device's calls jitter.
      s.anchored = true;
      s.anchor_micros = now_micros;
      s.anchor_frame = s.frames_done + 2 * frames;
      // A request older than two blocks (the device stalled) would map into
      // the past: move the anchor so that the tone starts now and keeps its
      // length.
      const int64_t late = (static_cast<int64_t>(now_micros) - static_cast<int64_t>(r.at_micros)) *
                               s.rate / 1'000'000 -
                           2 * frames;
      if (r.hz != 0 && late > 0) s.anchor_frame += late;
    }
    const double offset_micros =
        static_cast<double>(r.at_micros) - static_cast<double>(s.anchor_micros);
    int64_t frame = s.anchor_frame + std::llround(offset_micros * s.rate / 1e6);
    // A stop's ramp ends at the stop's frame, the last sounding frame being
    // the one before it.
    if (r.hz == 0) frame -= s.ramp_frames - 1;
    // Never in the past, never before an edge already placed.
    frame = std::max(frame, s.frames_done);
    if (!s.edges.empty()) frame = std::max(frame, s.edges.back().frame);
    s.edges.push_back({frame, r.hz});
    s.requested_on = r.hz != 0;
  }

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
    double value = s.phase < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(s.phase, dt);
    value -= PolyBlep(std::fmod(s.phase + 0.5, 1.0), dt);
    out[i] = static_cast<float>(kToneAmplitude * s.gain * value);
    s.phase += dt;
    if (s.phase >= 1.0) s.phase -= 1.0;
  }
  s.edges.erase(s.edges.begin(), s.edges.begin() + static_cast<ptrdiff_t>(next));
  s.frames_done += frames;
}

}  // namespace kalmir
