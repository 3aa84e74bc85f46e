#include "platform/backends/web/web_input.h"

#include <emscripten/html5.h>

#include "platform/backends/web/keys/web_keys.h"
#include "platform/backends/web/web_calls.h"
#include "platform/backends/web/web_display.h"

namespace kalmir {
namespace {

EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* e, void* user) {
  auto& s = *static_cast<WebState*>(user);
  if (s.finished) return EM_FALSE;
  // The first key is the user's gesture that lets the page make sound. The
  // sound starts once the page the key brings is on the screen: starting an
  // audio context holds the main thread up for tens of milliseconds.
  kalmir_web_audio_start();
  const WebKeyAction action = TranslateWebKey(
      e->key, e->code, {.shift = e->shiftKey != 0, .ctrl = e->ctrlKey != 0, .alt = e->altKey != 0});
  switch (action.kind) {
    case WebKeyAction::Kind::kEvent:
      s.input.push_back(action.event);
      kalmir_web_wake();
      return EM_TRUE;  // the program's key, not the browser's shortcut
    case WebKeyAction::Kind::kToggleFullScreen:
      if (e->repeat == 0) kalmir_web_toggle_full_screen();
      return EM_TRUE;
    case WebKeyAction::Kind::kNone:
      break;
  }
  // Ctrl and Alt combinations the program has no use for are still kept
  // from the browser where it lets the page, so that a slip of the finger
  // does not leave the session; plain keys (F-keys aside) stay the browser's.
  return (e->ctrlKey != 0 || e->altKey != 0) ? EM_TRUE : EM_FALSE;
}

EM_BOOL VisibilityChange(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  PageVisibility(*static_cast<WebState*>(user), e->hidden != 0);
  return EM_FALSE;
}

}  // namespace

void StartInput(WebState& s) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &s, EM_TRUE, &KeyDown);
  emscripten_set_visibilitychange_callback(&s, EM_FALSE, &VisibilityChange);
  s.display.hidden = kalmir_web_page_hidden() != 0;
}

void StopInput() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
}

}  // namespace kalmir
