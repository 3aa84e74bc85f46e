/*
 * Checks the desktop key translation. TranslateKeyDown turns an SDL keycode and modifier mask into
 * a KeyAction, which carries a PC key event, toggles full screen, or does nothing. TranslateText
 * turns the window system's UTF-8 text into one key event per code page 437 character. Named and
 * control keys come from the key press with swallow_text set. Printable keys give nothing on the
 * press and reach the program only through the text path. Each table case is named in its failure
 * message, so one run reports every wrong key.
 */
#include "platform/backends/sdl/sdl_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmir {
namespace {

// One key press and what it must give: the SDL keycode and modifier mask in, and the expected code
// and scan out.
struct KeyCase {
  const char* name;
  SDL_Keycode key;
  uint16_t mod;
  int code;  // -1: no event
  int scan;
};

// Marks a case where the press must give KeyAction::Kind::kNone, so code and scan are not
// compared.
constexpr int kNone = -1;
// With Num Lock on, keypad 8 becomes text and gives no event, while keypad Enter still gives 13 as
// Enter does.
constexpr uint16_t kNum = KMOD_NUM;

TEST(SdlKeys, KeysBecomePcCodes) {
  // In this table a key with a character gives it in code with scan 0, and a key without one gives
  // code 0 and a scan value. Ctrl with a letter gives the letter's place in the alphabet: Ctrl+S
  // is 19, and Ctrl+Shift+Z is still 26.
  const KeyCase cases[] = {
      {"Enter", SDLK_RETURN, 0, 13, 0},
      {"keypad Enter", SDLK_KP_ENTER, kNum, 13, 0},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, 10, 0},
      {"Backspace", SDLK_BACKSPACE, 0, 8, 0},
      {"Esc", SDLK_ESCAPE, 0, 27, 0},
      {"Tab", SDLK_TAB, 0, 9, 0},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, 0, 15},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, 1, 0},
      {"Ctrl+D", SDLK_d, KMOD_RCTRL, 4, 0},
      {"Ctrl+F", SDLK_f, KMOD_LCTRL, 6, 0},
      {"Ctrl+S", SDLK_s, KMOD_LCTRL, 19, 0},
      {"Ctrl+Shift+Z", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, 26, 0},
      {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, 27, 0},
      {"Left", SDLK_LEFT, 0, 0, 75},
      {"Right", SDLK_RIGHT, 0, 0, 77},
      {"Up", SDLK_UP, 0, 0, 72},
      {"Down", SDLK_DOWN, 0, 0, 80},
      {"Home", SDLK_HOME, 0, 0, 71},
      {"End", SDLK_END, 0, 0, 79},
      {"PgUp", SDLK_PAGEUP, 0, 0, 73},
      {"PgDn", SDLK_PAGEDOWN, 0, 0, 81},
      {"Insert", SDLK_INSERT, 0, 0, 82},
      {"Delete", SDLK_DELETE, 0, 0, 83},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, 0, 115},
      {"F1", SDLK_F1, 0, 0, 59},
      {"F10", SDLK_F10, 0, 0, 68},
      {"F11", SDLK_F11, 0, 0, 133},
      {"F12", SDLK_F12, 0, 0, 134},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, 0, 84},
      {"Ctrl+F10", SDLK_F10, KMOD_LCTRL, 0, 103},
      {"Alt+F4", SDLK_F4, KMOD_LALT, 0, 107},
      {"Alt+F12", SDLK_F12, KMOD_LALT, 0, 140},
      {"Alt+X", SDLK_x, KMOD_LALT, 0, 45},
      {"Alt+1", SDLK_1, KMOD_LALT, 0, 120},
      {"keypad 8 without Num Lock", SDLK_KP_8, 0, 0, 72},
      {"keypad . without Num Lock", SDLK_KP_PERIOD, 0, 0, 83},
      // Printable keys arrive as text; the key press itself gives nothing.
      {"a", SDLK_a, 0, kNone, 0},
      {"Shift+a", SDLK_a, KMOD_LSHIFT, kNone, 0},
      {"space", SDLK_SPACE, 0, kNone, 0},
      {"keypad 8 with Num Lock", SDLK_KP_8, kNum, kNone, 0},
      {"AltGr+q", SDLK_q, KMOD_RALT, kNone, 0},
      {"AltGr as Ctrl+Alt", SDLK_q, KMOD_LCTRL | KMOD_RALT, kNone, 0},
      // Modifiers alone, and keys a PC keyboard does not give to programs.
      {"Shift", SDLK_LSHIFT, KMOD_LSHIFT, kNone, 0},
      {"Ctrl", SDLK_RCTRL, KMOD_RCTRL, kNone, 0},
      {"Alt", SDLK_LALT, KMOD_LALT, kNone, 0},
      {"Caps Lock", SDLK_CAPSLOCK, KMOD_CAPS, kNone, 0},
      {"Num Lock", SDLK_NUMLOCKCLEAR, 0, kNone, 0},
      {"GUI", SDLK_LGUI, KMOD_LGUI, kNone, 0},
      {"Pause alone", SDLK_PAUSE, 0, kNone, 0},
      {"Scroll Lock alone", SDLK_SCROLLLOCK, 0, kNone, 0},
  };
  for (const KeyCase& c : cases) {
    const KeyAction action = TranslateKeyDown(c.key, c.mod);
    if (c.code == kNone) {
      EXPECT_EQ(action.kind, KeyAction::Kind::kNone) << c.name;
      continue;
    }
    // ASSERT ends the whole test at the first case that gives no event, because the event fields
    // would then mean nothing.
    ASSERT_EQ(action.kind, KeyAction::Kind::kEvent) << c.name;
    EXPECT_EQ(action.event.kind, InputEvent::Kind::kKey) << c.name;
    EXPECT_EQ(action.event.code, c.code) << c.name;
    EXPECT_EQ(action.event.scan, c.scan) << c.name;
    // Whatever the window system also reports as text for it is dropped.
    EXPECT_TRUE(action.swallow_text) << c.name;
  }
}

TEST(SdlKeys, CtrlBreakAndAltEnter) {
  // Pause and Scroll Lock with either Ctrl give a break event rather than a key, while alone they
  // give nothing, as the table above expects.
  for (SDL_Keycode key : {SDLK_PAUSE, SDLK_SCROLLLOCK}) {
    for (uint16_t mod : {KMOD_LCTRL, KMOD_RCTRL}) {
      const KeyAction action = TranslateKeyDown(key, mod);
      ASSERT_EQ(action.kind, KeyAction::Kind::kEvent);
      EXPECT_EQ(action.event.kind, InputEvent::Kind::kBreak);
    }
  }
  // Alt+Enter from either Enter key and either Alt is kept by the window for full screen, and its
  // text is swallowed.
  for (SDL_Keycode key : {SDLK_RETURN, SDLK_KP_ENTER}) {
    for (uint16_t mod : {KMOD_LALT, KMOD_RALT}) {
      const KeyAction action = TranslateKeyDown(key, mod);
      EXPECT_EQ(action.kind, KeyAction::Kind::kToggleFullScreen);
      EXPECT_TRUE(action.swallow_text);
    }
  }
}

// Runs TranslateText on one string and returns the codes, checking on the way that every event is
// a plain key with scan 0.
std::vector<int> Codes(const char* utf8) {
  std::vector<InputEvent> events;
  TranslateText(utf8, events);
  std::vector<int> codes;
  for (const InputEvent& e : events) {
    EXPECT_EQ(e.kind, InputEvent::Kind::kKey);
    EXPECT_EQ(e.scan, 0);
    codes.push_back(e.code);
  }
  return codes;
}

TEST(SdlKeys, TextBecomesCodePage437) {
  EXPECT_EQ(Codes("Hi 7~"), (std::vector<int>{'H', 'i', ' ', '7', '~'}));
  EXPECT_EQ(Codes("\xC3\xA9\xC3\x9F\xC2\xA3"), (std::vector<int>{130, 225, 156}));  // é ß £
  // Characters code page 437 lacks (€, 中, an emoji) and control characters
  // are dropped; broken UTF-8 is skipped without losing what follows.
  EXPECT_EQ(Codes("\xE2\x82\xAC"
                  "a\xE4\xB8\xAD"
                  "b\xF0\x9F\x98\x80"
                  "c\r\x7F"),
            (std::vector<int>{'a', 'b', 'c'}));
  // A lead byte followed by 'x', a stray continuation byte and a sequence cut off at the end each
  // vanish, while x and y survive.
  EXPECT_EQ(Codes("\xC3"
                  "x\x80y\xE2\x82"),
            (std::vector<int>{'x', 'y'}));
  // Empty input gives no events.
  EXPECT_TRUE(Codes("").empty());
}

}  // namespace
}  // namespace kalmir
