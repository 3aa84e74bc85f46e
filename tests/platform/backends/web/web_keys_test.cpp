/*
 * Checks the browser key translation. TranslateWebKey takes a KeyboardEvent's key string, its
 * physical code string and the modifier flags, and returns a WebKeyAction holding a PC key event,
 * a full-screen toggle, or nothing. Unlike the desktop, a typed character comes from the key press
 * itself: a single key string that code page 437 holds becomes its code. Two further tests feed
 * the same presses to the desktop's TranslateKeyDown and TranslateText. They require matching
 * results, so both front ends give the program one set of keys.
 */
#include "platform/backends/web/keys/web_keys.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends/sdl/sdl_keys.h"
#include "platform/keys.h"

namespace kalmir {
namespace {

using Kind = WebKeyAction::Kind;

// No modifier held: every flag takes its default false.
constexpr WebModifiers kPlain{};
constexpr WebModifiers kShift{.shift = true};
constexpr WebModifiers kCtrl{.ctrl = true};
constexpr WebModifiers kAlt{.alt = true};
// Designated initializers must follow declaration order, so shift is declared before ctrl, and
// ctrl before alt, in WebModifiers.
constexpr WebModifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr WebModifiers kCtrlAlt{.ctrl = true, .alt = true};

// A browser key press (its KeyboardEvent key and code) and what the
// program gets from it.
struct WebKeyCase {
  // Printed with any failure, so the loop names the case that went wrong.
  const char* name;
  // KeyboardEvent.key as UTF-8: a character as typed, or a key name such as "ArrowUp".
  const char* key;
  // KeyboardEvent.code, the physical key, which Alt with a letter or digit reads instead of the
  // character.
  const char* code;
  WebModifiers mods;
  // The action expected; the event fields are compared only when this is kEvent.
  Kind kind;
  // The defaults let rows that expect no event, or a break, leave out code and scan.
  InputEvent::Kind event = InputEvent::Kind::kKey;
  int pc_code = 0;
  int scan = 0;
};

// Here kNone is an action kind, not the -1 sentinel of the desktop test.
constexpr Kind kEvent = Kind::kEvent;
constexpr Kind kNone = Kind::kNone;

// Ctrl+Alt with a single character counts as typed text, so AltGr's '@' arrives as '@'. Alt alone
// with a letter gives the physical key's scan, so Alt on the key coded KeyQ gives 16 even when it
// types "a". A key string of two characters, broken UTF-8, an empty string, or a character code
// page 437 lacks gives nothing.
TEST(WebKeys, KeyPressesBecomePcCodes) {
  // Alias used in every kEvent row.
  const auto key = InputEvent::Kind::kKey;
  // clang-format off
  const WebKeyCase cases[] = {
      // Letters as typed, the shift in the character itself.
      {"a", "a", "KeyA", kPlain, kEvent, key, 'a'},
      {"Shift+a", "A", "KeyA", kShift, kEvent, key, 'A'},
      {"z", "z", "KeyZ", kPlain, kEvent, key, 'z'},
      {"Shift+z", "Z", "KeyZ", kShift, kEvent, key, 'Z'},
      {"a digit", "7", "Digit7", kPlain, kEvent, key, '7'},
      {"Shift+1 on a US layout", "!", "Digit1", kShift, kEvent, key, '!'},
      {"space", " ", "Space", kPlain, kEvent, key, ' '},
      // A character is its code page 437 code, whatever the physical key.
      {"e acute", "\xC3\xA9", "Digit2", kPlain, kEvent, key, 130},
      {"AltGr+q on a German layout", "@", "KeyQ", kCtrlAlt, kEvent, key, '@'},
      // The keys that edit and end the form's fields.
      {"Enter", "Enter", "Enter", kPlain, kEvent, key, kKeyEnter},
      {"keypad Enter", "Enter", "NumpadEnter", kPlain, kEvent, key, kKeyEnter},
      {"Ctrl+Enter", "Enter", "Enter", kCtrl, kEvent, key, 10},
      {"Backspace", "Backspace", "Backspace", kPlain, kEvent, key, kKeyBackspace},
      {"Ctrl+Backspace", "Backspace", "Backspace", kCtrl, kEvent, key, 127},
      {"Esc", "Escape", "Escape", kPlain, kEvent, key, kKeyEsc},
      {"Tab", "Tab", "Tab", kPlain, kEvent, key, kKeyTab},
      {"Shift+Tab", "Tab", "Tab", kShift, kEvent, key, 0, 15},
      {"Up", "ArrowUp", "ArrowUp", kPlain, kEvent, key, 0, kScanUp},
      {"Down", "ArrowDown", "ArrowDown", kPlain, kEvent, key, 0, kScanDown},
      {"Left", "ArrowLeft", "ArrowLeft", kPlain, kEvent, key, 0, kScanLeft},
      {"Right", "ArrowRight", "ArrowRight", kPlain, kEvent, key, 0, kScanRight},
      {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, kEvent, key, 0, 115},
      {"Ctrl+Right", "ArrowRight", "ArrowRight", kCtrl, kEvent, key, 0, 116},
      {"Home", "Home", "Home", kPlain, kEvent, key, 0, kScanHome},
      {"End", "End", "End", kPlain, kEvent, key, 0, kScanEnd},
      {"PgUp", "PageUp", "PageUp", kPlain, kEvent, key, 0, kScanPgUp},
      {"PgDn", "PageDown", "PageDown", kPlain, kEvent, key, 0, kScanPgDn},
      {"Insert", "Insert", "Insert", kPlain, kEvent, key, 0, kScanInsert},
      {"Delete", "Delete", "Delete", kPlain, kEvent, key, 0, kScanDelete},
      {"keypad 8 without Num Lock", "ArrowUp", "Numpad8", kPlain, kEvent, key, 0, kScanUp},
      {"F1", "F1", "F1", kPlain, kEvent, key, 0, kScanF1},
      {"F10", "F10", "F10", kPlain, kEvent, key, 0, kScanF10},
      {"F11", "F11", "F11", kPlain, kEvent, key, 0, kScanF11},
      {"F12", "F12", "F12", kPlain, kEvent, key, 0, kScanF12},
      {"Shift+F1", "F1", "F1", kShift, kEvent, key, 0, 84},
      {"Ctrl+F10", "F10", "F10", kCtrl, kEvent, key, 0, 103},
      {"Alt+F4", "F4", "F4", kAlt, kEvent, key, 0, 107},
      {"Alt+F12", "F12", "F12", kAlt, kEvent, key, 0, 140},
      // Ctrl with the letters the form uses, upper or lower case alike.
      {"Ctrl+A", "a", "KeyA", kCtrl, kEvent, key, kKeyCtrlA},
      {"Ctrl+D", "d", "KeyD", kCtrl, kEvent, key, kKeyCtrlD},
      {"Ctrl+F", "f", "KeyF", kCtrl, kEvent, key, kKeyCtrlF},
      {"Ctrl+S", "s", "KeyS", kCtrl, kEvent, key, kKeyCtrlS},
      {"Ctrl+Z", "z", "KeyZ", kCtrl, kEvent, key, kKeyCtrlZ},
      {"Ctrl+Shift+Z", "Z", "KeyZ", kCtrlShift, kEvent, key, kKeyCtrlZ},
      {"Ctrl+[", "[", "BracketLeft", kCtrl, kEvent, key, 27},
      // Alt with a letter or digit names the physical key, whatever the layout.
      {"Alt+X", "x", "KeyX", kAlt, kEvent, key, 0, 45},
      {"Alt+Q on a French layout", "a", "KeyQ", kAlt, kEvent, key, 0, 16},
      {"Alt+1", "1", "Digit1", kAlt, kEvent, key, 0, 120},
      // Ctrl+Pause is Ctrl-Break, however the browser names the key.
      {"Ctrl+Pause", "Pause", "Pause", kCtrl, kEvent, InputEvent::Kind::kBreak},
      {"Ctrl+Pause as Cancel", "Cancel", "Pause", kCtrl, kEvent, InputEvent::Kind::kBreak},
      {"Ctrl+Scroll Lock", "ScrollLock", "ScrollLock", kCtrl, kEvent, InputEvent::Kind::kBreak},
      // Alt+Enter is the page's: full screen on or off.
      {"Alt+Enter", "Enter", "Enter", kAlt, Kind::kToggleFullScreen},
      {"Alt+keypad Enter", "Enter", "NumpadEnter", kAlt, Kind::kToggleFullScreen},
      // Nothing for the program: the browser keeps these, or a PC has no code for them.
      {"Pause alone", "Pause", "Pause", kPlain, kNone},
      {"Ctrl+Tab", "Tab", "Tab", kCtrl, kNone},
      {"Ctrl+1", "1", "Digit1", kCtrl, kNone},
      {"Ctrl+=", "=", "Equal", kCtrl, kNone},
      {"Alt+comma", ",", "Comma", kAlt, kNone},
      {"Shift alone", "Shift", "ShiftLeft", kShift, kNone},
      {"Ctrl alone", "Control", "ControlLeft", kCtrl, kNone},
      {"Meta", "Meta", "MetaLeft", kPlain, kNone},
      {"Caps Lock", "CapsLock", "CapsLock", kPlain, kNone},
      {"a dead key", "Dead", "BracketLeft", kPlain, kNone},
      {"volume up", "AudioVolumeUp", "AudioVolumeUp", kPlain, kNone},
      {"F13", "F13", "F13", kPlain, kNone},
      {"euro sign", "\xE2\x82\xAC", "KeyE", kCtrlAlt, kNone},
      {"two characters", "ab", "KeyA", kPlain, kNone},
      {"broken UTF-8", "\xC3", "KeyA", kPlain, kNone},
      {"no key", "", "", kPlain, kNone},
  };
  // clang-format on
  for (const WebKeyCase& c : cases) {
    // The modifiers come as a struct of flags, not a mask, so left and right Ctrl or Alt are not
    // told apart.
    const WebKeyAction action = TranslateWebKey(c.key, c.code, c.mods);
    // ASSERT stops the whole test at the first wrong kind, since the fields below would then
    // compare meaningless values.
    ASSERT_EQ(action.kind, c.kind) << c.name;
    // For kToggleFullScreen and kNone rows only the kind is checked.
    if (c.kind != kEvent) continue;
    EXPECT_EQ(action.event.kind, c.event) << c.name;
    EXPECT_EQ(action.event.code, c.pc_code) << c.name;
    EXPECT_EQ(action.event.scan, c.scan) << c.name;
  }
}

// A key press in the browser and the same press on the desktop.
struct SameKeyCase {
  // Label printed when the two front ends disagree.
  const char* name;
  const char* key;
  const char* code;
  WebModifiers mods;
  // The same press as the desktop window sees it: an SDL keycode and its modifier mask.
  SDL_Keycode sdl_key;
  uint16_t sdl_mods;
};

// The keys the program reads give the same events in the page as in the
// window, so a person's habits carry over.
TEST(WebKeys, NamedKeysAgreeWithTheDesktop) {
  // clang-format off
  const SameKeyCase cases[] = {
      {"Enter", "Enter", "Enter", kPlain, SDLK_RETURN, 0},
      {"Ctrl+Enter", "Enter", "Enter", kCtrl, SDLK_RETURN, KMOD_LCTRL},
      {"Backspace", "Backspace", "Backspace", kPlain, SDLK_BACKSPACE, 0},
      {"Esc", "Escape", "Escape", kPlain, SDLK_ESCAPE, 0},
      {"Tab", "Tab", "Tab", kPlain, SDLK_TAB, 0},
      {"Shift+Tab", "Tab", "Tab", kShift, SDLK_TAB, KMOD_LSHIFT},
      {"Up", "ArrowUp", "ArrowUp", kPlain, SDLK_UP, 0},
      {"Down", "ArrowDown", "ArrowDown", kPlain, SDLK_DOWN, 0},
      {"Left", "ArrowLeft", "ArrowLeft", kPlain, SDLK_LEFT, 0},
      {"Right", "ArrowRight", "ArrowRight", kPlain, SDLK_RIGHT, 0},
      {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, SDLK_LEFT, KMOD_LCTRL},
      {"Home", "Home", "Home", kPlain, SDLK_HOME, 0},
      {"End", "End", "End", kPlain, SDLK_END, 0},
      {"PgUp", "PageUp", "PageUp", kPlain, SDLK_PAGEUP, 0},
      {"PgDn", "PageDown", "PageDown", kPlain, SDLK_PAGEDOWN, 0},
      {"Insert", "Insert", "Insert", kPlain, SDLK_INSERT, 0},
      {"Delete", "Delete", "Delete", kPlain, SDLK_DELETE, 0},
      {"F1", "F1", "F1", kPlain, SDLK_F1, 0},
      {"F10", "F10", "F10", kPlain, SDLK_F10, 0},
      {"F11", "F11", "F11", kPlain, SDLK_F11, 0},
      {"F12", "F12", "F12", kPlain, SDLK_F12, 0},
      {"Shift+F1", "F1", "F1", kShift, SDLK_F1, KMOD_LSHIFT},
      {"Ctrl+F10", "F10", "F10", kCtrl, SDLK_F10, KMOD_LCTRL},
      {"Alt+F4", "F4", "F4", kAlt, SDLK_F4, KMOD_LALT},
      {"Alt+F12", "F12", "F12", kAlt, SDLK_F12, KMOD_LALT},
      {"Ctrl+A", "a", "KeyA", kCtrl, SDLK_a, KMOD_LCTRL},
      {"Ctrl+D", "d", "KeyD", kCtrl, SDLK_d, KMOD_LCTRL},
      {"Ctrl+F", "f", "KeyF", kCtrl, SDLK_f, KMOD_LCTRL},
      {"Ctrl+S", "s", "KeyS", kCtrl, SDLK_s, KMOD_LCTRL},
      {"Ctrl+Shift+Z", "Z", "KeyZ", kCtrlShift, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT},
      {"Ctrl+[", "[", "BracketLeft", kCtrl, SDLK_LEFTBRACKET, KMOD_LCTRL},
      {"Alt+X", "x", "KeyX", kAlt, SDLK_x, KMOD_LALT},
      {"Alt+1", "1", "Digit1", kAlt, SDLK_1, KMOD_LALT},
      {"Ctrl+Pause", "Pause", "Pause", kCtrl, SDLK_PAUSE, KMOD_LCTRL},
      {"Alt+Enter", "Enter", "Enter", kAlt, SDLK_RETURN, KMOD_LALT},
  };
  // clang-format on
  for (const SameKeyCase& c : cases) {
    // Both front ends translate the same press, and every field must match.
    const WebKeyAction web = TranslateWebKey(c.key, c.code, c.mods);
    const KeyAction desktop = TranslateKeyDown(c.sdl_key, c.sdl_mods);
    // The two action kinds are distinct enum types, so they are compared as ints, which requires
    // their enumerators to hold the same values in both enums.
    ASSERT_EQ(static_cast<int>(web.kind), static_cast<int>(desktop.kind)) << c.name;
    // Compared even for Alt+Enter, so both front ends must leave the event of a full-screen toggle
    // in the same state.
    EXPECT_EQ(web.event.kind, desktop.event.kind) << c.name;
    EXPECT_EQ(web.event.code, desktop.event.code) << c.name;
    EXPECT_EQ(web.event.scan, desktop.event.scan) << c.name;
  }
}

// The desktop takes a typed character as text; the page takes it from the
// key press. Either way it is the same code page 437 code, or nothing.
TEST(WebKeys, TypedCharactersAgreeWithTheDesktop) {
  // Characters code page 437 holds, plus two it lacks (€ and 中), which both front ends must drop.
  const char* const typed[] = {
      "a",
      "Z",
      "0",
      " ",
      "~",
      "\"",
      "\xC3\xA9" /* é */,
      "\xC3\x9F" /* ß */,
      "\xC2\xA3" /* £ */,
      "\xE2\x82\xAC" /* € */,
      "\xE4\xB8\xAD" /* 中 */,
  };
  // Each string is fed whole to the desktop text path and as the key string of one press in the
  // page.
  for (const char* text : typed) {
    std::vector<InputEvent> desktop;
    TranslateText(text, desktop);
    // The physical code is fixed at KeyA with no modifiers, because a plain character's code must
    // not depend on which key typed it.
    const WebKeyAction web = TranslateWebKey(text, "KeyA", kPlain);
    // The desktop gives nothing for a character code page 437 lacks, and the page must then give
    // no action either.
    if (desktop.empty()) {
      EXPECT_EQ(web.kind, kNone) << text;
      continue;
    }
    // A single typed character gives exactly one desktop event to compare against.
    ASSERT_EQ(desktop.size(), 1u) << text;
    ASSERT_EQ(web.kind, kEvent) << text;
    EXPECT_EQ(web.event.code, desktop[0].code) << text;
    EXPECT_EQ(web.event.scan, 0) << text;
  }
}

}  // namespace
}  // namespace kalmir
