// The desktop backend's sound device: SDL's audio thread asks for blocks of
// frames, and the tone player places each requested tone edge at the frame
// its stamp maps to through the sample clock.
#pragma once

#include "platform/backends/sdl/sdl_state.h"

namespace kalmir {

// Opens the sound device if there is one and starts its stream; the program
// runs silently if not (state.audio stays 0). Called on the display thread
// after the window opened.
void OpenAudio(SdlState& state);

// Waits, for at most kToneDrainMicros, until every tone edge posted has been
// rendered and has had time to leave the server: a new stream may not have
// started playing when the program ends.
void WaitForTonesPlayed(SdlState& state);

// Closes the sound device, writing what the audio thread saw to the timeline log.
void CloseAudio(SdlState& state);

}  // namespace kalmir
