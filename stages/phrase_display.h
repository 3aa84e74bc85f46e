// Stage 2's display of one phrase: the phrase at the centre, held for a time
// set by its length, then the word REMEMBER drawn in ten shrinking sizes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// How long a phrase of `length` characters stays on the screen:
// (length div 10 + 1) x 500 ms, so 500 ms up to 9 characters, 2500 ms at 40.
uint16_t PhraseHoldMs(int length);

// Draws the phrase (exactly as given, spaces included) in SansSerif size 4 at
// the centre, holds it, wipes it, and follows it with RememberZoom unless it
// begins with a space. An empty phrase (only a damaged template holds one) is
// held 500 ms and gets no zoom: there is nothing to remember. Relies on the
// centred justification the driver set.
void ShowPhrase(Machine& m, std::string_view phrase);

// "REMEMBER" in SansSerif at sizes 10 down to 1, 50 ms each, each wiped before
// the next. Leaves the text style at size 1.
void RememberZoom(Machine& m);

}  // namespace kalmir
