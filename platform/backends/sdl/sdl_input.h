// The desktop backend's input: the display thread pumps SDL's event queue,
// turns key presses and typed text into PC key events (sdl_keys) and hands
// them to the program's thread through the mailbox.
#pragma once

#include "platform/backends/sdl/sdl_state.h"

namespace kalmir {

// Handles the pending SDL events: keys and a closed window go to the
// program, Alt+Enter and changes of the window to the window. Returns whether
// the whole window must be drawn again (its size changed, or it was
// uncovered). Asks nothing of SDL once the window is lost.
bool PumpEvents(SdlState& state);

}  // namespace kalmir
