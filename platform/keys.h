// PC key codes, as the console's key reads deliver them.
#pragma once

#include <cstdint>

namespace kalmir {

inline constexpr uint8_t kKeyCtrlA = 1;
inline constexpr uint8_t kKeyCtrlD = 4;
inline constexpr uint8_t kKeyCtrlF = 6;
inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyTab = 9;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyCtrlS = 19;
inline constexpr uint8_t kKeyCtrlZ = 26;
inline constexpr uint8_t kKeyEsc = 27;

// Scan codes of extended keys (delivered after a 0).
inline constexpr uint8_t kScanF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanInsert = 82;
inline constexpr uint8_t kScanDelete = 83;
inline constexpr uint8_t kScanF11 = 133;
inline constexpr uint8_t kScanF12 = 134;

}  // namespace kalmir
