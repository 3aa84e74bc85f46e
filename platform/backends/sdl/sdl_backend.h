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

struct SdlBackendOptions {
  bool full_screen = true;             // start full-screen; Alt+Enter toggles
  Adapter adapter = Adapter::kEgaVga;  // what the graphics layer's detection finds
  std::string timeline_log;            // when not empty, a file to log the timeline to
};

// Opens the desktop window; on failure returns nullptr and sets `error` to a one-line reason.
std::unique_ptr<Backend> CreateSdlBackend(const SdlBackendOptions& options, std::string& error);

}  // namespace kalmir
