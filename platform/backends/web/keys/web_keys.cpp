#include "platform/backends/web/keys/web_keys.h"

#include <optional>

#include "platform/code_page_437.h"
#include "platform/keys.h"

namespace kalmir {
namespace {

WebKeyAction Code(uint8_t code) {
  return {.kind = WebKeyAction::Kind::kEvent,
          .event = {.kind = InputEvent::Kind::kKey, .code = code}};
}

WebKeyAction Extended(uint8_t scan) {
  return {.kind = WebKeyAction::Kind::kEvent,
          .event = {.kind = InputEvent::Kind::kKey, .code = 0, .scan = scan}};
}

// The one character `text` holds, if it is exactly one (UTF-8).
std::optional<char32_t> SingleCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  if (length == 0 || length != text.size()) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

// A function key's scan code: F1-F10 plain, with Shift, Ctrl and Alt, then F11
// and F12 in the same four forms.
uint8_t FunctionKeyScan(int number, WebModifiers m) {
  if (number <= 10) {
    const int base = m.alt ? 104 : m.ctrl ? 94 : m.shift ? 84 : kScanF1;
    return static_cast<uint8_t>(base + number - 1);
  }
  const int base = m.alt ? 139 : m.ctrl ? 137 : m.shift ? 135 : kScanF11;
  return static_cast<uint8_t>(base + number - 11);
}

// The scan code that Alt with a letter or digit key gives on a PC. PC scan
// codes name the physical key, as `code` does, whatever the layout.
std::optional<uint8_t> AltScan(std::string_view code) {
  static constexpr char kRows[3][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr uint8_t kRowStarts[3] = {16, 30, 44};
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; kRows[r][i] != 0; ++i) {
        if (code[3] == kRows[r][i]) return static_cast<uint8_t>(kRowStarts[r] + i);
      }
    }
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit") {
    const char d = code[5];
    if (d >= '1' && d <= '9') return static_cast<uint8_t>(120 + d - '1');
    if (d == '0') return 129;
  }
  if (code == "Minus") return 130;
  if (code == "Equal") return 131;
  return std::nullopt;
}

struct NamedKey {
  std::string_view key;
  uint8_t scan, ctrl_scan;
};

// Keys that give an extended code, plain and with Ctrl. The keypad without
// Num Lock reports these names too.
constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", kScanUp, 141},       {"ArrowDown", kScanDown, 145}, {"ArrowLeft", kScanLeft, 115},
    {"ArrowRight", kScanRight, 116}, {"Home", kScanHome, 119},      {"End", kScanEnd, 117},
    {"PageUp", kScanPgUp, 132},      {"PageDown", kScanPgDn, 118},  {"Insert", kScanInsert, 146},
    {"Delete", kScanDelete, 147},
};

}  // namespace

WebKeyAction TranslateWebKey(std::string_view key, std::string_view code, WebModifiers m) {
  // Ctrl+Pause is Ctrl-Break. Browsers name it Pause, or Cancel where the
  // system turns Ctrl+Pause into a key of its own.
  if ((key == "Pause" || key == "Cancel" || key == "ScrollLock" || code == "Pause") && m.ctrl) {
    return {.kind = WebKeyAction::Kind::kEvent, .event = {.kind = InputEvent::Kind::kBreak}};
  }
  if (key == "Enter") {
    if (m.alt) return {.kind = WebKeyAction::Kind::kToggleFullScreen, .event = {}};
    return Code(m.ctrl ? 10 : kKeyEnter);
  }
  if (key == "Backspace") return Code(m.ctrl ? 127 : kKeyBackspace);
  if (key == "Tab") {
    if (m.shift) return Extended(15);
    if (m.ctrl || m.alt) return {};
    return Code(kKeyTab);
  }
  if (key == "Escape") return Code(kKeyEsc);
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.key) return Extended(m.ctrl ? named.ctrl_scan : named.scan);
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int number = 0;
    for (char c : key.substr(1)) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : -1;
    if (number >= 1 && number <= 12) return Extended(FunctionKeyScan(number, m));
  }

  const std::optional<char32_t> c = SingleCharacter(key);
  // AltGr is reported as Ctrl and Alt together on some systems; what it
  // types is text.
  const bool altgr = m.ctrl && m.alt;
  if (m.ctrl && !m.alt && c) {
    if (*c >= 'a' && *c <= 'z') return Code(static_cast<uint8_t>(*c - 'a' + 1));
    if (*c >= 'A' && *c <= 'Z') return Code(static_cast<uint8_t>(*c - 'A' + 1));
    if (*c == '[') return Code(27);
    if (*c == '\\') return Code(28);
    if (*c == ']') return Code(29);
    return {};
  }
  if (m.alt && !m.ctrl) {
    if (const auto scan = AltScan(code)) return Extended(*scan);
    return {};
  }
  if (c && (!m.ctrl || altgr)) {
    if (const auto cp = UnicodeToCp437(*c)) return Code(*cp);
  }
  // Modifiers alone, dead keys, keys a PC does not have.
  return {};
}

}  // namespace kalmir
