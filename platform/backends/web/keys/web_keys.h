// The keyboard of the browser backend: a browser's key press (its `key`
// and `code` strings and modifier flags) turned into the PC key codes the
// desktop delivers. Plain strings in, so the table is tested without a page.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/backend.h"

namespace kalmir {

// The modifiers held with a key press.
struct WebModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What one key press means.
struct WebKeyAction {
  enum class Kind : uint8_t {
    kNone,              // nothing for the program: the browser may act on it
    kEvent,             // `event` goes to the program
    kToggleFullScreen,  // Alt+Enter: the page's business, never the program's
  };
  Kind kind = Kind::kNone;
  InputEvent event;
};

// Translates a key press. `key` is the KeyboardEvent's key (a character as
// typed, or the name of a key: "Enter", "ArrowUp", "F5"), `code` its
// physical key ("KeyQ", "Digit1", "Pause"). A character key gives its code
// page 437 code; one that code page 437 lacks gives kNone.
WebKeyAction TranslateWebKey(std::string_view key, std::string_view code, WebModifiers mods);

}  // namespace kalmir
