/*
 * Drains SDL's event queue on the display thread: key presses and typed text become input events
 * through the key translators, Alt+Enter and window changes are handled here, and all collected
 * events reach the program's thread in one batch.
 */
#include "platform/backends/sdl/sdl_input.h"

#include <vector>

#include "platform/backends/sdl/sdl_keys.h"
#include "platform/backends/sdl/sdl_mailbox.h"
#include "platform/backends/sdl/sdl_window.h"

namespace kalmir {

bool PumpEvents(SdlState& s) {
  // A lost window has no connection to poll, so nothing is read and no redraw is asked for.
  if (s.window_lost) return false;
  bool redraw = false;
  std::vector<InputEvent> events;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // The text of a key press follows its SDL_KEYDOWN at once; only that text
    // is dropped, not text that comes later on its own (an input method's).
    const bool swallow_text = s.swallow_text && e.type == SDL_TEXTINPUT;
    // The flag is cleared before every event, so it covers only the event right after the key
    // press; a SDL_KEYDOWN below sets it again.
    s.swallow_text = false;
    switch (e.type) {
      case SDL_QUIT:
        events.push_back({.kind = InputEvent::Kind::kQuit});
        break;
      case SDL_KEYDOWN: {
        const KeyAction action = TranslateKeyDown(e.key.keysym.sym, e.key.keysym.mod);
        s.swallow_text = action.swallow_text;
        if (action.kind == KeyAction::Kind::kEvent) events.push_back(action.event);
        // Only the first press toggles, so a held Alt+Enter's repeats do not flip the mode back
        // and forth.
        if (action.kind == KeyAction::Kind::kToggleFullScreen && e.key.repeat == 0) {
          SetFullScreen(s, !s.full_screen);
          redraw = true;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (!swallow_text) TranslateText(e.text.text, events);
        break;
      case SDL_WINDOWEVENT:
        // A new display may refresh at another rate, which the display thread's timing follows.
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) UpdateRefresh(s);
        if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_MOVED) {
          FitWindowFrame(s);
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          redraw = true;
        }
        break;
      default:
        break;
    }
  }
  // The whole batch is queued under one lock, with one wake of the program's thread.
  if (!events.empty()) HandOverInput(s, events);
  return redraw;
}

}  // namespace kalmir
