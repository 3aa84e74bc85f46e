// The page's sound: where the audio context's clock stands against the
// page's, and each tone edge placed on it.
//
// The tone itself is made on the audio rendering thread by the tone worklet
// (web/tone-worklet.js), with the desktop's synth built for it
// (tone_worklet/): the main thread only posts each edge with the context
// frame it is to sound at, as soon as the program asks for it. A main
// thread late by anything up to the latency beyond the output then never
// cuts, loses or moves a tone.
#pragma once

#include <cstdint>

#include "platform/backends/web/web_state.h"

namespace kalmir {

// Looks at the context's clock, and sets the sound up the first time the
// worklet is found running. Returns whether the sound is on.
bool PumpSound(WebState& s);

// Posts a start (hz > 0) or stop of the tone stamped `at` to the worklet,
// at the frame the anchor gives it.
void PlaceEdge(WebState& s, uint16_t hz, uint64_t at);

// How long after its stamp an edge placed now is heard, by the context's
// output timestamps. 0 while that is not known yet.
uint64_t HeardLatency(const WebState& s);

// The graphics pictures go this long after their stamps (the page's counts
// show it to the benchmark).
void SetPictureLatency(WebState& s, uint64_t micros);

}  // namespace kalmir
