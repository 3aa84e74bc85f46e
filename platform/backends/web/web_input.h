// The browser's key presses, as PC key codes queued for the program, and the
// page's visibility.
#pragma once

#include "platform/backends/web/web_state.h"

namespace kalmir {

// Listens to the window's keys and the page's visibility for `s`.
void StartInput(WebState& s);
void StopInput();

}  // namespace kalmir
