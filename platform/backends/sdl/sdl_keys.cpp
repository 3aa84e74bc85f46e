/*
 * Maps SDL key presses and UTF-8 text to PC key events. TranslateKeyDown picks special keys by
 * keycode and modifiers and builds events through Code (a character code), Extended (code 0 with a
 * scan code) and Break. Printable keys give no action, because their characters arrive afterwards
 * as text, which TranslateText decodes into code page 437 codes. Every key event from a press asks
 * for the text that follows it to be dropped; a break event does not.
 */
#include "platform/backends/sdl/sdl_keys.h"

#include <SDL.h>

#include <optional>

#include "platform/code_page_437.h"
#include "platform/keys.h"

namespace kalmir {
namespace {

// A press with its own character code; any text the window system reports for it would repeat it.
KeyAction Code(uint8_t code) {
  return {.kind = KeyAction::Kind::kEvent,
          .event = {.kind = InputEvent::Kind::kKey, .code = code},
          .swallow_text = true};
}

KeyAction Extended(uint8_t scan) {
  return {.kind = KeyAction::Kind::kEvent,
          .event = {.kind = InputEvent::Kind::kKey, .code = 0, .scan = scan},
          .swallow_text = true};
}

// The text event that follows is left alone, since this press does not type one.
KeyAction Break() {
  return {.kind = KeyAction::Kind::kEvent,
          .event = {.kind = InputEvent::Kind::kBreak, .code = 0, .scan = 0},
          .swallow_text = false};
}

// A function key's scan code: F1-F10 plain, with Shift, Ctrl and Alt, then F11
// and F12 in the same four forms.
std::optional<uint8_t> FunctionKeyScan(int number, bool shift, bool ctrl, bool alt) {
  if (number >= 1 && number <= 10) {
    // Alt wins over Ctrl, and Ctrl over Shift; for example, Ctrl+F3 gives 94 + 3 - 1 = 96.
    const int base = alt ? 104 : ctrl ? 94 : shift ? 84 : kScanF1;
    return static_cast<uint8_t>(base + number - 1);
  }
  if (number == 11 || number == 12) {
    const int base = alt ? 139 : ctrl ? 137 : shift ? 135 : kScanF11;
    // F11 and F12 take two numbers per form; for example, Shift+F12 gives 135 + 12 - 11 = 136.
    return static_cast<uint8_t>(base + number - 11);
  }
  return std::nullopt;
}

// The scan code that Alt with a letter or digit key gives on a PC.
std::optional<uint8_t> AltScan(int32_t keycode) {
  static constexpr char kRows[3][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kRowStarts[3] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != 0; ++i) {
      // The key's index in its row is added to that row's start: 'e' sits at index 2 of the first
      // row, so it gives 16 + 2 = 18.
      if (keycode == kRows[r][i]) return static_cast<uint8_t>(kRowStarts[r] + i);
    }
  }
  // Digits 1 to 9 run from 120 upward, and 0, - and = follow at 129, 130 and 131.
  if (keycode >= '1' && keycode <= '9') return static_cast<uint8_t>(120 + keycode - '1');
  if (keycode == '0') return 129;
  if (keycode == '-') return 130;
  if (keycode == '=') return 131;
  return std::nullopt;
}

}  // namespace

KeyAction TranslateKeyDown(int32_t keycode, uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  // Only the left Alt makes Alt combinations: the right one is AltGr on many
  // layouts, and what it types must stay text.
  const bool left_alt_only = (modifiers & KMOD_LALT) != 0 && !ctrl;
  const bool num_lock = (modifiers & KMOD_NUM) != 0;

  switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt)
        return {.kind = KeyAction::Kind::kToggleFullScreen, .event = {}, .swallow_text = true};
      // Ctrl+Enter gives 10 in place of the Enter code.
      return Code(ctrl ? 10 : kKeyEnter);
    case SDLK_BACKSPACE:
      return Code(ctrl ? 127 : kKeyBackspace);
    case SDLK_TAB:
      if (shift) return Extended(15);
      // Shift is checked first, so Shift+Tab gives a scan code even with Ctrl or Alt held;
      // Ctrl+Tab and Alt+Tab alone give nothing.
      if (ctrl || alt) return {};
      return Code(kKeyTab);
    case SDLK_ESCAPE:
      return Code(kKeyEsc);

    case SDLK_PAUSE:
    case SDLK_SCROLLLOCK:
      // Pause or Scroll Lock without Ctrl gives nothing.
      if (ctrl) return Break();
      return {};

    case SDLK_UP:
      return Extended(ctrl ? 141 : kScanUp);
    case SDLK_DOWN:
      return Extended(ctrl ? 145 : kScanDown);
    case SDLK_LEFT:
      return Extended(ctrl ? 115 : kScanLeft);
    case SDLK_RIGHT:
      return Extended(ctrl ? 116 : kScanRight);
    case SDLK_HOME:
      return Extended(ctrl ? 119 : kScanHome);
    case SDLK_END:
      return Extended(ctrl ? 117 : kScanEnd);
    case SDLK_PAGEUP:
      return Extended(ctrl ? 132 : kScanPgUp);
    case SDLK_PAGEDOWN:
      return Extended(ctrl ? 118 : kScanPgDn);
    case SDLK_INSERT:
      return Extended(ctrl ? 146 : kScanInsert);
    case SDLK_DELETE:
      return Extended(ctrl ? 147 : kScanDelete);

    // The keypad without Num Lock is a second set of cursor keys; with it, its
    // digits arrive as text.
    case SDLK_KP_8:
      // With Num Lock on, kNone is returned, and the digit or point arrives as text.
      return num_lock ? KeyAction{} : Extended(kScanUp);
    case SDLK_KP_2:
      return num_lock ? KeyAction{} : Extended(kScanDown);
    case SDLK_KP_4:
      return num_lock ? KeyAction{} : Extended(kScanLeft);
    case SDLK_KP_6:
      return num_lock ? KeyAction{} : Extended(kScanRight);
    case SDLK_KP_7:
      return num_lock ? KeyAction{} : Extended(kScanHome);
    case SDLK_KP_1:
      return num_lock ? KeyAction{} : Extended(kScanEnd);
    case SDLK_KP_9:
      return num_lock ? KeyAction{} : Extended(kScanPgUp);
    case SDLK_KP_3:
      return num_lock ? KeyAction{} : Extended(kScanPgDn);
    case SDLK_KP_0:
      return num_lock ? KeyAction{} : Extended(kScanInsert);
    case SDLK_KP_PERIOD:
      return num_lock ? KeyAction{} : Extended(kScanDelete);

    case SDLK_F1:
    case SDLK_F2:
    case SDLK_F3:
    case SDLK_F4:
    case SDLK_F5:
    case SDLK_F6:
    case SDLK_F7:
    case SDLK_F8:
    case SDLK_F9:
    case SDLK_F10:
    case SDLK_F11:
    case SDLK_F12: {
      // SDL's F1 to F12 keycodes run in order, so F7 gives 1 + 6 = 7 and F12 gives 11 + 1 = 12.
      const int number = keycode <= SDLK_F10 ? 1 + keycode - SDLK_F1 : 11 + keycode - SDLK_F11;
      // The number is 1 to 12 here, so the optional always holds a scan code.
      return Extended(*FunctionKeyScan(number, shift, ctrl, alt));
    }

    default:
      break;
  }

  // Ctrl with a letter gives its control code; for example, Ctrl+C gives 'c' - 'a' + 1 = 3. With
  // any Alt also held, no control code is made.
  if (ctrl && !alt) {
    if (keycode >= SDLK_a && keycode <= SDLK_z)
      return Code(static_cast<uint8_t>(keycode - SDLK_a + 1));
    if (keycode == SDLK_LEFTBRACKET) return Code(27);
    if (keycode == SDLK_BACKSLASH) return Code(28);
    if (keycode == SDLK_RIGHTBRACKET) return Code(29);
  }
  // Alt combinations are tried last, and only for the left Alt without Ctrl.
  if (left_alt_only) {
    if (const auto scan = AltScan(keycode)) return Extended(*scan);
  }
  // Modifiers alone, printable keys (their text follows) and keys a PC does
  // not have.
  return {};
}

void TranslateText(std::string_view utf8, std::vector<InputEvent>& out) {
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence's length; a continuation byte or any other invalid lead
    // gives 0.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // A sequence cut off at the end skips only its lead; the continuation bytes after it then give
    // length 0 and are skipped one at a time.
    if (length == 0 || i + length > utf8.size()) {
      ++i;  // a stray byte: skip it
      continue;
    }
    // The lead keeps only its payload bits: for 'é', encoded 0xC3 0xA9, length 2 leaves 0xC3 &
    // 0x1F = 3, and the loop builds (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // A bad continuation byte drops just the lead, and decoding resumes at the next byte.
    if (!valid) {
      ++i;
      continue;
    }
    i += length;
    if (const auto code = UnicodeToCp437(c)) {
      out.push_back({.kind = InputEvent::Kind::kKey, .code = *code});
    }
  }
}

}  // namespace kalmir
