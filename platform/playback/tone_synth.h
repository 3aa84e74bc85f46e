// The square-wave tone of the desktop speaker, rendered into sample frames.
//
// Each start and stop of the tone is an edge placed at a frame. The edge's
// ramp is centred on that frame, so that a tone measured between the half
// levels of its ramps lasts exactly from its start frame to its stop frame,
// and no edge clicks. A tone that starts from silence starts on the flat top
// of the wave. Frequencies at or above half the sample rate cannot be carried
// and play as silence.
//
// Free of any sound system: the desktop backend renders from its audio
// callback, and the tests render directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kalmir {

// The rate the program's sound is made at: the desktop asks the sound device
// for it, and a render writes it (every sound codec a render uses takes it).
inline constexpr int kSampleRate = 48000;

inline constexpr double kToneAmplitude = 0.25;  // of full scale: a moderate volume
inline constexpr uint64_t kToneRampMicros = 1500;

struct ToneSynth {
  explicit ToneSynth(int sample_rate);

  int rate;         // frames per second
  int ramp_frames;  // length of an edge's ramp

  // Edges placed and not yet reached, in frame order.
  struct Edge {
    int64_t frame = 0;  // where the ramp begins
    uint16_t hz = 0;    // 0 for a stop
  };
  std::vector<Edge> edges;

  // The sound being made.
  int64_t frames_done = 0;  // frames rendered so far
  double hz = 0;            // pitch of the tone
  double phase = 0;         // 0..1 through the current period
  double gain = 0;          // 0..1, moved by the ramps
  double gain_target = 0;
};

// Places a start (hz > 0) or a stop (hz == 0) with its ramp centred on
// `frame`. An edge that would fall before the frames already rendered, or
// before an edge already placed, goes at the first frame still free. Returns
// how many frames later than asked it was placed (0 if on time).
int64_t PlaceToneEdge(ToneSynth& s, int64_t frame, uint16_t hz);

// Renders the next out.size() mono frames, in -1..1.
void RenderTone(ToneSynth& s, std::span<float> out);

}  // namespace kalmir
