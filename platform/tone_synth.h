// The square-wave tone of the desktop speaker, rendered into sample frames.
//
// The program starts and stops the tone at moments of the monotonic clock; the
// sound device asks for blocks of frames on its own schedule. Each start and
// stop is placed at the frame its time stamp maps to, not at a block boundary,
// so a 50 ms beep lasts 50 ms to the frame whatever the block size. A start
// after a stop anchors the mapping afresh: the moment the device asks for a
// block maps to the frame one block after that block ends, so requests land
// one to two blocks ahead of what is being rendered, clear of the device's
// jitter. The same anchor serves every request until the next stop, so a
// tone's length is its time-stamp difference exactly.
//
// Edges ramp over kToneRampMicros so they do not click; the ramp of a stop
// ends at the stop's frame. Frequencies at or above half the sample rate
// cannot be carried and play as silence.
//
// Free of the sound system: the SDL backend calls RenderTone from its audio
// callback, and the tests call it directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kalmir {

inline constexpr double kToneAmplitude = 0.25;  // of full scale: a moderate volume
inline constexpr uint64_t kToneRampMicros = 1500;

// A start (hz > 0) or a stop (hz == 0) of the tone, stamped on the monotonic clock.
struct ToneRequest {
  uint64_t at_micros = 0;
  uint16_t hz = 0;
};

struct ToneSynth {
  explicit ToneSynth(int sample_rate);

  int rate;         // frames per second
  int ramp_frames;  // length of an edge's ramp

  // Mapping from the clock to frames, set at each fresh start.
  bool anchored = false;
  uint64_t anchor_micros = 0;
  int64_t anchor_frame = 0;

  // Starts and stops placed at frames and not yet reached, in frame order.
  struct Edge {
    int64_t frame = 0;
    uint16_t hz = 0;  // 0 for the beginning of a stop's ramp
  };
  std::vector<Edge> edges;
  bool requested_on = false;  // the last request placed was a start

  // The sound being made.
  int64_t frames_done = 0;  // frames rendered so far
  double hz = 0;            // pitch of the tone
  double phase = 0;         // 0..1 through the current period
  double gain = 0;          // 0..1, moved by the ramps
  double gain_target = 0;
};

// Places `requests` (in time order) and renders the next out.size() mono
// frames in -1..1. `now_micros` is the moment the device asked for them.
void RenderTone(ToneSynth& s, std::span<const ToneRequest> requests, uint64_t now_micros,
                std::span<float> out);

}  // namespace kalmir
