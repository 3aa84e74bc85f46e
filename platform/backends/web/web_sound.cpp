#include "platform/backends/web/web_sound.h"

#include <algorithm>
#include <cmath>

#include "platform/backends/web/web_calls.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {
namespace {

// An anchor is never set among the frames the worklet may have rendered
// already: a render quantum being rendered, and one more.
constexpr double kRenderedAheadFrames = 256;

}  // namespace

void SetPictureLatency(WebState& s, uint64_t micros) {
  s.picture_latency = micros;
  EM_ASM({ window.kalmirStats.picture_latency_us = $0; }, static_cast<double>(micros));
}

bool PumpSound(WebState& s) {
  // rate, currentTime, output timestamp (context, page), output latency
  double state[5] = {};
  if (kalmir_web_audio_state(state) == 0) return false;
  WebSound& a = s.sound;
  const int rate = static_cast<int>(state[0]);
  if (!a.on) {
    a.on = true;
    a.rate = rate;
    a.ramp_frames = ToneSynth(rate).ramp_frames;
    a.output_micros = static_cast<uint64_t>(std::max(0.0, state[4]) * 1e6);
    a.latency_micros = (a.output_micros + kToneLatencyBeyondOutputMicros + 999) / 1000 * 1000;
    SetPictureLatency(s, a.latency_micros - kRefreshMicros);
    EM_ASM({ window.kalmirStats.tone_latency_us = $0; }, static_cast<double>(a.latency_micros));
  }
  // While the page is hidden its waits end at the tone worklet's messages,
  // sent just after a render quantum: looks taken then all fall at one point
  // of the context's rendering, not spread over it, and would move the line
  // by milliseconds. The line holds meanwhile, at the rate it had.
  if (s.display.hidden) return true;
  LookAtContext(a.clock, static_cast<double>(ClockMicros()), state[1] * 1e6);
  if (state[3] > 0) HearContext(a.clock, state[2] * 1e6, state[3] * 1000.0);
  // For the page's counts (the benchmark reads them), twice a second.
  const uint64_t now = ClockMicros();
  if (now < s.last_stats + 500'000) return true;
  s.last_stats = now;
  EM_ASM(
      {
        window.kalmirStats.shifts = $0;
        window.kalmirStats.clock_ppm = $1;
        window.kalmirStats.clock_restarts = $2;
      },
      static_cast<double>(a.anchor.shift_count), a.clock.slope * 1e6,
      static_cast<double>(a.clock.restarts));
  return true;
}

void PlaceEdge(WebState& s, uint16_t hz, uint64_t at) {
  WebSound& a = s.sound;
  // The edge is heard an output latency after its frame begins to play.
  const double heard = static_cast<double>(at + a.latency_micros - a.output_micros);
  const double nominal_frames_per_micro = a.rate / 1e6;
  const double mapped = (heard - ContextOrigin(a.clock, heard)) * nominal_frames_per_micro;
  const double micros_per_frame = 1 / (nominal_frames_per_micro * (1 - a.clock.slope));
  const ToneRequest request{at, hz};
  double frame = AnchorEdge(a.anchor, request, mapped, micros_per_frame, a.clock.has_line);
  // An edge never goes among the frames the worklet may have rendered: it
  // would go late there, and no later edge would know.
  const double now = static_cast<double>(ClockMicros());
  const double first_free = (now - ContextOrigin(a.clock, now)) * nominal_frames_per_micro +
                            kRenderedAheadFrames + a.ramp_frames;
  if (frame < first_free) {
    const auto late = static_cast<int64_t>(std::ceil(first_free - frame));
    frame += static_cast<double>(late);
    AnchorLate(a.anchor, request, frame, late, micros_per_frame);
  }
  kalmir_web_tone_edge(static_cast<double>(at) / 1000.0, hz, std::round(frame));
}

uint64_t HeardLatency(const WebState& s) {
  const WebSound& a = s.sound;
  if (!a.on) return 0;
  const double at = static_cast<double>(ClockMicros() + a.latency_micros - a.output_micros);
  const double output = ContextOutputMicros(a.clock, at);
  if (output <= 0) return 0;
  return a.latency_micros - a.output_micros + static_cast<uint64_t>(output);
}

}  // namespace kalmir
