// The desktop backend as the program's thread sees it: the mailbox between
// that thread and the backend's. The program's thread keeps the session's
// time: every picture it shows and every start and stop of the tone is posted
// stamped with the monotonic clock at the moment the program does it, for
// the display and the sound device to play back; input events come back the
// other way.
#pragma once

#include <memory>
#include <vector>

#include "platform/backends/sdl/sdl_state.h"

namespace kalmir {

// The Backend on `state`, whose display thread runs with the window open.
// Destroying it lets the timeline play out, the last tone to the end of its
// ramp (unless the window was closed), then stops the display thread.
std::unique_ptr<Backend> MakeMailbox(std::unique_ptr<SdlState> state);

// The other way: the display thread queues `events` for the program's thread
// and wakes it; a quit also marks the window closed for good.
void HandOverInput(SdlState& state, const std::vector<InputEvent>& events);

}  // namespace kalmir
