// The phrase line editor: one phrase of a new Session Template, typed and
// edited on its own row of the QueryForm with single keys.
#pragma once

#include <cstdint>

#include "platform/runtime/machine.h"
#include "types/session_template.h"

namespace kalmir {

// Edits phrase `n` (1..10) on row n + 13 from column 7 until Enter, starting
// from empty: the slot's 40 character cells are set to spaces and its length
// to 0. Keys:
//   Left / Right            move along the phrase (column 7 .. length + 7)
//   Delete                  removes the character under the cursor
//   Backspace               removes the character left of the cursor
//   characters 32..127      are inserted at the cursor, 40 at most; a 41st
//                           brings "Input string n is too long" to the
//                           MessageLine
//   Enter                   ends the phrase, whatever the cursor's place
//   other extended keys     four rising tones, 456..789 Hz
//   other keys              four falling tones, 789..456 Hz
// Removing a character leaves the cells past the new length as they were, so
// they keep spaces or characters removed earlier. After every key the line is
// drawn again: the phrase and 5 blanks, which wipe what a shorter phrase no
// longer covers.
void PhraseEditor(Machine& m, PhraseSlot& phrase, int16_t n);

}  // namespace kalmir
