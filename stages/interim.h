// The Interim stage, the bridge between Stage 1 and Stage 2: three quick
// tones, then seven lines that turn the attention to the phrases.
#pragma once

#include <array>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// clang-format off
inline constexpr std::array<std::string_view, 7> InterimLines = {
    "Watch the words that follow",
    "repeat them to yourself",
    "Deep in your deepest mind",
    "Plant these words",
    "Believe what they say...",
    "DO what they say..",
    "Never forget what they say..",
};
// clang-format on

// Three tones of 450 Hz, then each line in SansSerif size 4 at the centre for
// three seconds, wiped after. Relies on the centred justification the driver
// set; leaves the text style at SansSerif size 4 and the screen as it found it.
// Takes 21.9 s of tones and waits plus drawing; reads no key and no clock.
void InterimStage(Machine& m);

}  // namespace kalmir
