// The desktop backend's window: opening and closing it, its modes (full
// screen or a window, the display's refresh) and the 4:3 rectangle the
// picture fills. All of it but the video's start runs on the display thread.
#pragma once

#include <string>

#include "platform/backends/sdl/sdl_state.h"

namespace kalmir {

// Starts SDL's video. Called on the thread that starts the backend, before
// the display thread: SDL's start is measurably slower on a thread of its
// own. Returns "" on success, else a one-line reason, with SDL shut down
// again.
std::string StartVideo(SdlState& state);

// Opens the window, full-screen or not as the options say, once the video
// has started. Returns "" on success, else a one-line reason, with SDL shut
// down again.
std::string OpenWindow(SdlState& state);

// Destroys the window and shuts SDL down.
void CloseWindow(SdlState& state);

// Reads the refresh rate of the display the window is on into state.refresh_micros.
void UpdateRefresh(SdlState& state);

// Switches between full screen and a window of the usual size.
void SetFullScreen(SdlState& state, bool on);

// The largest 4:3 rectangle centred in the output: the PC's screen shape,
// whatever the mode's pixel count.
SDL_Rect AspectRect(int output_width, int output_height);

// Brings a window that is not full screen, with the frame the window
// manager put around it, within the desktop's usable area, once the frame is
// known (its size comes with the window's first events).
void FitWindowFrame(SdlState& state);

// Where a window that is not full screen goes on a desktop whose usable area
// (less panels and docks) is `usable`: its usual size where that fits, else
// the largest 4:3 rectangle that does, centred in the area.
SDL_Rect WindowedRect(const SDL_Rect& usable);

}  // namespace kalmir
