// The keyboard of the desktop backend: SDL key presses and typed text turned
// into PC key codes. Pure functions over plain numbers, so the whole table is
// tested without a window; SDL's own types stay inside this folder's other
// files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

// What one key press means.
struct KeyAction {
  enum class Kind : uint8_t {
    kNone,              // nothing for the program (a modifier alone, a key typed as text)
    kEvent,             // `event` goes to the program
    kToggleFullScreen,  // Alt+Enter: the window's business, never the program's
  };
  Kind kind = Kind::kNone;
  InputEvent event;
  // The window system may also report this press as typed text; that text
  // must be dropped, or the program would get the key twice.
  bool swallow_text = false;
};

// Translates an SDL key press: `keycode` is an SDL_Keycode, `modifiers` an
// SDL_Keymod mask. Printable keys give kNone: they arrive as text.
KeyAction TranslateKeyDown(int32_t keycode, uint16_t modifiers);

// Translates typed text (UTF-8) into key events, one per character that code
// page 437 has; other characters are dropped.
void TranslateText(std::string_view utf8, std::vector<InputEvent>& out);

}  // namespace kalmir
