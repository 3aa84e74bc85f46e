/*
 * Edits suggestion phrase number n in place on the QueryForm until Enter is pressed. Each key
 * changes the slot's characters and length, or the cursor column. The whole phrase is then
 * rewritten from column 7 with five trailing spaces, which blank the cells a deletion left behind.
 */
#include "console/phrase_editor.h"

#include <string>

#include "console/form_fields.h"
#include "platform/runtime/console.h"
#include "platform/keys.h"

namespace kalmir {
namespace {

constexpr int kFirstColumn = 7;  // the phrase's first character
constexpr int kRowOffset = 13;   // phrase n is on row n + 13

constexpr int16_t kRisingTones[] = {456, 567, 678, 789};
constexpr int16_t kFallingTones[] = {789, 678, 567, 456};

void PlayTones(Machine& m, const int16_t (&tones)[4]) {
  for (int16_t hz : tones) Beep(m, hz);
}

// Removes the character at index `at` (from 0). The cell at the old end keeps
// its character: only the length says where the phrase stops.
void RemoveAt(PhraseSlot& phrase, int at) {
  for (int i = at; i + 1 < phrase.length; ++i) phrase.chars[i] = phrase.chars[i + 1];
  --phrase.length;
}

void InsertAt(PhraseSlot& phrase, int at, uint8_t c) {
  for (int i = phrase.length; i > at; --i) phrase.chars[i] = phrase.chars[i - 1];
  phrase.chars[at] = c;
  ++phrase.length;
}

void ShowTooLong(Machine& m, int16_t n) {
  ClearMessageLine(m);
  GotoXY(m, 3, 9);
  Write(m, "Input string " + std::to_string(n) + " is too long");
  HighlightSpan(m, 3, 9, 42, true);
}

}  // namespace

void PhraseEditor(Machine& m, PhraseSlot& phrase, int16_t n) {
  phrase.chars.fill(' ');
  phrase.length = 0;

  // Phrase 1 lands on row 14, the form row labelled 1, and phrase 10 on row 23.
  const int row = n + kRowOffset;
  int column = kFirstColumn;
  GotoXY(m, column, row);

  for (;;) {
    const uint8_t key = ReadKey(m);
    // A zero byte marks an extended key; its scan code is the next byte read.
    if (key == 0) {
      const uint8_t scan = ReadKey(m);
      if (scan == kScanLeft) {
        if (column > kFirstColumn) --column;
      } else if (scan == kScanRight) {
        // The cursor may stand one column past the last character, where typing appends.
        if (column <= phrase.length + kFirstColumn - 1) ++column;
      } else if (scan == kScanDelete) {
        if (column - kFirstColumn < phrase.length) RemoveAt(phrase, column - kFirstColumn);
      } else {
        PlayTones(m, kRisingTones);
      }
    } else if (key == kKeyBackspace) {
      if (column > kFirstColumn) {
        --column;
        RemoveAt(phrase, column - kFirstColumn);
      }
    } else if (key == kKeyEnter) {
      // Ends the phrase after the redraw below.
    } else if (key < 32 || key > 127) {
      PlayTones(m, kFallingTones);
    } else if (phrase.length < kPhraseCapacity) {
      InsertAt(phrase, column - kFirstColumn, key);
      GotoXY(m, column, row);
      Write(m, std::string(1, static_cast<char>(key)));
      // The column stops at 7 + kPhraseCapacity, one past the last cell a full phrase uses.
      if (column < kFirstColumn + kPhraseCapacity) ++column;
    } else {
      ShowTooLong(m, n);
    }

    GotoXY(m, kFirstColumn, row);
    Write(m, phrase.text() + "     ");
    GotoXY(m, column, row);
    // Returning only after the redraw leaves the finished phrase shown in full with the cursor
    // where editing stopped.
    if (key == kKeyEnter) return;
  }
}

}  // namespace kalmir
