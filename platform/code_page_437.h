// Code page 437, the character set of the PC text screen, and its link to
// Unicode: the glyph each code shows, and the code a typed character becomes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalmir {

// The Unicode character that each code page 437 code shows on the text screen.
// Codes 1 to 31 and 127 are the PC's graphic symbols (smileys, arrows, the
// house), not control characters; codes 0 and 255 show blank.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code page 437 code of a typed character: printable ASCII as itself, and
// characters beyond ASCII where code page 437 has them (codes 128 to 255).
// Control characters, the graphic symbols of codes 1 to 31 and 127, and
// characters that code page 437 lacks have none.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// Appends the UTF-8 encoding of `c` to `out`.
void AppendUtf8(std::string& out, char32_t c);

// Code page 437 bytes as UTF-8, for handing typed text to the rest of the
// system (a file name): codes below 128 stay as the ASCII they are, codes 128
// to 255 become the characters they show.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace kalmir
