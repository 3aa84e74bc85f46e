// The desktop backend: an SDL2 window showing the text screen or the graphics
// surface full-screen at a 4:3 aspect, the keyboard in PC key codes, a
// square-wave tone through the sound card, and waits on the system clock.
//
// Alt+Enter switches between full screen and a window. Closing the window
// delivers InputEvent::Kind::kQuit. Without a sound device the program runs
// silently.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace kalmir {

// Opens the desktop window; on failure returns nullptr and sets `error` to a one-line reason.
std::unique_ptr<Backend> CreateSdlBackend(std::string& error);

}  // namespace kalmir
