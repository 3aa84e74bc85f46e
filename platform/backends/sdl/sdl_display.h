// The desktop backend's display thread: it owns the window and the event
// queue, and plays the pictures of the timeline back. It wakes at display
// refreshes (at most one present each, and only when something is due),
// applies every picture due by then in order, and draws just the changed
// pixels, scaled to the largest 4:3 rectangle of the window, into the
// window's framebuffer, which it pushes to the screen with update rectangles.
#pragma once

#include <future>
#include <string>

#include "platform/backends/sdl/sdl_state.h"

namespace kalmir {

// The display thread's body: opens SDL and the window, reports the outcome
// through `opened` ("" or a one-line reason), then runs until state.stop is
// set and closes all it opened. The sound device opens once the first
// picture is on the screen, or as soon as the program asks for it
// (state.sound_wanted), whichever comes first.
void DisplayThread(SdlState& state, std::promise<std::string> opened);

}  // namespace kalmir
