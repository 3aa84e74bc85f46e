// Plays the program's tone requests on a sound device at a fixed latency.
//
// The program stamps each start and stop of the tone with the monotonic
// clock. Each time the device asks for a block, the player updates the
// device's sample clock (platform/sample_clock) and places every new edge at
// the frame its stamp plus the latency maps to, then renders the block. So an
// edge's place depends on its stamp alone, never on when a callback happened
// to run, and a tone lasts exactly as long as the program held it.
//
// No request comes before the clock's lower edge, so a latency of a block
// is enough for every edge to arrive before its frame is rendered; one that
// comes too late all the same is played at once and counted in `late_edges`.
//
// Free of any sound system; the desktop backend calls PlayToneBlock from its
// audio callback.
#pragma once

#include <cstdint>
#include <span>

#include "platform/playback/sample_clock.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {

// A start (hz > 0) or a stop (hz == 0) of the tone, stamped on the monotonic clock.
struct ToneRequest {
  uint64_t at_micros = 0;
  uint16_t hz = 0;
};

struct TonePlayer {
  TonePlayer(int rate, uint64_t latency_micros);

  SampleClock clock;
  ToneSynth synth;
  uint64_t latency_micros;
  uint64_t late_edges = 0;        // edges placed after their frame
  int64_t worst_late_frames = 0;  // the furthest one of them was moved
};

// The device asks at `now_micros` for the next out.size() frames; `requests`
// (in stamp order) arrived since the last block.
void PlayToneBlock(TonePlayer& p, std::span<const ToneRequest> requests, uint64_t now_micros,
                   std::span<float> out);

}  // namespace kalmir
