// The browser backend: the program built with emscripten, in a page. A
// canvas shows the text screen or the graphics surface at a 4:3 aspect,
// the keyboard gives PC key codes, the tone is played through the Web Audio
// API, and the waits hand control back to the browser (ASYNCIFY).
//
// The page (web/index.html) holds the canvas, mounts the template folder
// from the browser's storage and starts the program; the JavaScript half of
// this backend is web_library.js.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace kalmir {

// Opens the backend on the page's canvas.
std::unique_ptr<Backend> CreateWebBackend();

// Tells the page that the session has ended with `exit_code`, after the
// backend is gone: the page says so and offers to start again.
void ReportWebSessionEnded(int exit_code);

}  // namespace kalmir
