// The small operations every input of the QueryForm shares: a short tone, the
// highlight of a span of cells, the MessageLine, and the two name fields.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/machine.h"

namespace kalmir {

// A tone of `hz` for 50 ms.
void Beep(Machine& m, int16_t hz);

// Sets the attribute of the cells (first..last, row) to 15 when `on`, else 7,
// straight in the text buffer. Characters and cursor stay; first > last does
// nothing.
void HighlightSpan(Machine& m, int16_t first, int16_t row, int16_t last, bool on);

// Blanks the MessageLine (row 9, columns 3..71) and sets columns 3..76 back to
// normal. Leaves the cursor at column 72, row 9.
void ClearMessageLine(Machine& m);

// Shows a message on the MessageLine: cleared, the text from column 3 of row 9,
// highlighted from column 3 to `last`.
void ShowMessage(Machine& m, std::string_view text, int16_t last);

// The template file name on row 6: returns at least 2 characters, as typed.
void FileNameField(Machine& m, std::string& name);

// The record name on row 7: returns 1 to 20 characters.
void RecordNameField(Machine& m, std::string& name);

}  // namespace kalmir
