// Plays the program's tone requests on a sound device at a fixed latency.
//
// The program stamps each start and stop of the tone with the moment its
// schedule gives it. Each time the device asks for a block, the player
// updates the device's sample clock (platform/sample_clock), places every
// new edge through the anchor (platform/tone_anchor: where the clock's line
// puts it, spaced from the run of tones it belongs to), then renders the
// block. An edge's place thus depends on its stamp alone, never on when a
// callback happened to run.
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
#include "platform/playback/tone_anchor.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {

inline constexpr uint64_t kUnsettledMarginMicros = 50'000;

// The anchor's state (late edges and shifts included) is the player's own.
struct TonePlayer : ToneAnchor {
  TonePlayer(int rate, uint64_t latency_micros);

  SampleClock clock;
  ToneSynth synth;
  uint64_t latency_micros;
};

// The device asks at `now_micros` for the next out.size() frames; `requests`
// (in stamp order) arrived since the last block.
void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out);

}  // namespace kalmir
