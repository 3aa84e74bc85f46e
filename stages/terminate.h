// The Terminate stage: thirteen awakening lines, then the final tone.
#pragma once

#include <array>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// Trailing spaces belong to the lines: text is centred on its full width, so
// those lines stand left of the centre.
// clang-format off
inline constexpr std::array<std::string_view, 13> TerminateLines = {
    "WHEN YOU HEAR THE BEEP",
    "YOU WILL AWAKEN         ",
    "REFRESHED AND RELAXED   ",
    "NO PAINS  NO WORRIES    ",
    "YOU'LL BE AT PEACE    ",
    "WITH YOUSELF & THE WORLD",
    "WHEN NEXT YOU USE THIS",
    "YOU WILL QUICKLY COME TO",
    "THIS LEVEL AND THEN",
    "PREPARE TO GO STILL DEEPER",
    "INTO THE CONTROL LEVELS",
    "OF YOUR MIND.",
    "FOR NOW, AWAKEN....",
};
// clang-format on

// Each line at the centre for two seconds, wiped after, then a tone of
// 1000 Hz for 500 ms: 26.5 s of waits plus drawing. Draws in the text style
// and justification the driver set (Triplex size 4, centred both ways) and sets
// none of its own. Reads no key and no clock; cannot be cut short.
void TerminateStage(Machine& m);

}  // namespace kalmir
