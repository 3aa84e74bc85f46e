/*
 * Drives PhraseEditor with keys queued on the MachineTest fixture's backend, then checks the
 * PhraseSlot it fills, the cursor column and row, the pitches sounded and the screen row. A
 * parameterised table covers single keys and short sequences, each ended by an Enter the test
 * appends. The separate tests cover the slot's reset on entry, how far redraws reach, the
 * 40-character limit with its numbered message, and the row used for each phrase number. Keys must
 * all be queued before the call; when the queue runs out the editor throws ScriptExhausted, which
 * two tests use to inspect the state at the moment the editor waits for a key.
 */
#include "console/phrase_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/console.h"
#include "platform/keys.h"
#include "store/template_test_support.h"

namespace kalmir {
namespace {

using namespace testing_support;

// A key of a script: a character code, or an extended key's scan code.
struct Key {
  // A nonzero code is sent as an ordinary key; code 0 means the key is extended and scan is sent
  // instead, so no case can send a plain code 0.
  uint8_t code = 0;
  uint8_t scan = 0;
};
Key Ext(uint8_t scan) {
  return {0, scan};
}
// Each byte becomes one ordinary key; the cast keeps bytes above 127 as codes 128 to 255 rather
// than negative values.
std::vector<Key> Text(std::string_view s) {
  std::vector<Key> keys;
  for (char c : s) keys.push_back({static_cast<uint8_t>(c), 0});
  return keys;
}
// The left list is taken by value, so joining builds a new list and leaves the constants and case
// lists unchanged.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Key> operator+(std::vector<Key> a, Key b) {
  a.push_back(b);
  return a;
}

const Key kLeft = Ext(kScanLeft);
const Key kRight = Ext(kScanRight);
const Key kDelete = Ext(kScanDelete);
const Key kBackspace = {kKeyBackspace, 0};
const Key kEnter = {kKeyEnter, 0};

// Pitches compared with TonePitches: the table expects kRising for extended keys the editor
// ignores, kFalling for control codes, Esc and codes 128 to 255, and kSilent for accepted
// characters and cursor moves.
const std::vector<uint16_t> kRising = {456, 567, 678, 789};
const std::vector<uint16_t> kFalling = {789, 678, 567, 456};
const std::vector<uint16_t> kSilent = {};

struct EditorCase {
  const char* name;
  std::vector<Key> keys;  // Enter is added at the end
  std::string phrase;     // what the slot holds on return
  int column;             // where the cursor is left
  std::vector<uint16_t> tones;
};

// Lets googletest name a failing case by its name rather than by the raw bytes of the struct.
void PrintTo(const EditorCase& c, std::ostream* os) {
  *os << c.name;
}

struct PhraseEditorKeys : MachineTest, ::testing::WithParamInterface<EditorCase> {};

TEST_P(PhraseEditorKeys, ActOnThePhrase) {
  const EditorCase& c = GetParam();
  // c.keys + kEnter copies the case's keys and appends Enter, so every case ends the edit; code 0
  // picks PressExtended.
  for (const Key& k : c.keys + kEnter) {
    if (k.code == 0) {
      backend.PressExtended(k.scan);
    } else {
      backend.PressKey(k.code);
    }
  }
  PhraseSlot slot;
  // Phrase number 1 is edited on row 14, which WhereY checks below.
  PhraseEditor(m, slot, 1);

  EXPECT_EQ(slot.text(), c.phrase);
  EXPECT_EQ(WhereX(m), c.column);
  EXPECT_EQ(WhereY(m), 14);
  EXPECT_EQ(TonePitches(backend), c.tones);
  // The line shows the whole phrase followed by blanks.
  EXPECT_EQ(RowText(m, 14, 7, 6 + static_cast<int>(c.phrase.size()) + 5), c.phrase + "     ");
  // Every queued key, Enter included, was read; none is left for a later test step.
  EXPECT_EQ(backend.pending_input(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhraseEditorKeys,
    ::testing::Values(
        EditorCase{"EnterAloneGivesAnEmptyPhrase", {}, "", 7, kSilent},
        EditorCase{"CharactersAreAppended", Text("abc"), "abc", 10, kSilent},
        EditorCase{"EnterInsideThePhraseKeepsAllOfIt", Text("abc") + kLeft + kLeft, "abc", 8,
                   kSilent},
        EditorCase{"LeftThenInsertGoesBeforeTheCursorCharacter", Text("ac") + kLeft + Text("b"),
                   "abc", 9, kSilent},
        EditorCase{"LeftAtColumnSevenDoesNothing", Text("ab") + kLeft + kLeft + kLeft, "ab", 7,
                   kSilent},
        EditorCase{"RightStopsAfterTheLastCharacter", Text("ab") + kLeft + kRight + kRight, "ab", 9,
                   kSilent},
        EditorCase{"DeleteRemovesTheCharacterUnderTheCursor", Text("abc") + kLeft + kLeft + kDelete,
                   "ac", 8, kSilent},
        EditorCase{"DeleteAfterTheLastCharacterDoesNothing", Text("abc") + kDelete, "abc", 10,
                   kSilent},
        EditorCase{"BackspaceRemovesTheCharacterLeftOfTheCursor", Text("abc") + kLeft + kBackspace,
                   "ac", 8, kSilent},
        EditorCase{"BackspaceAtColumnSevenIsSilent", Text("ab") + kLeft + kLeft + kBackspace, "ab",
                   7, kSilent},
        EditorCase{"HomeGivesTheRisingTones", Text("a") + Ext(kScanHome), "a", 8, kRising},
        EditorCase{"EndGivesTheRisingTones", {Ext(kScanEnd)}, "", 7, kRising},
        EditorCase{"UpGivesTheRisingTones", {Ext(kScanUp)}, "", 7, kRising},
        EditorCase{"DownGivesTheRisingTones", {Ext(kScanDown)}, "", 7, kRising},
        EditorCase{"InsertGivesTheRisingTones", {Ext(kScanInsert)}, "", 7, kRising},
        EditorCase{"F1GivesTheRisingTones", {Ext(kScanF1)}, "", 7, kRising},
        EditorCase{"F12GivesTheRisingTones", {Ext(kScanF12)}, "", 7, kRising},
        EditorCase{"EscGivesTheFallingTones", Text("ab") + Key{kKeyEsc, 0}, "ab", 9, kFalling},
        EditorCase{"TabGivesTheFallingTones", {Key{kKeyTab, 0}}, "", 7, kFalling},
        EditorCase{"CtrlAGivesTheFallingTones", {Key{kKeyCtrlA, 0}}, "", 7, kFalling},
        EditorCase{"Code128GivesTheFallingTones", {Key{128, 0}}, "", 7, kFalling},
        EditorCase{"Code255GivesTheFallingTones", {Key{255, 0}}, "", 7, kFalling},
        EditorCase{"Code127IsACharacter", {Key{127, 0}}, "\x7f", 8, kSilent},
        EditorCase{"SpaceIsACharacter", Text(" x "), " x ", 10, kSilent}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhraseEditorTest : MachineTest {};

TEST_F(PhraseEditorTest, EntryBlanksTheSlotAndTheFirstRedrawWritesFiveBlanks) {
  PhraseSlot slot;
  // Length 5 and 40 'Z's show that entry resets the length to 0 and fills all 40 bytes with
  // blanks.
  slot.length = 5;
  slot.chars.fill('Z');
  GotoXY(m, 1, 15);
  Write(m, std::string(80, '#'));
  // Enter comes at once, so the only redraw is of an empty phrase: five blanks at columns 7 to 11,
  // with the '#'s on both sides kept.
  Enter();

  PhraseEditor(m, slot, 2);

  EXPECT_EQ(slot.length, 0);
  EXPECT_EQ(std::string(slot.chars.begin(), slot.chars.end()), std::string(40, ' '));
  EXPECT_EQ(RowText(m, 15, 1, 6), "######");
  EXPECT_EQ(RowText(m, 15, 7, 11), "     ");
  EXPECT_EQ(RowText(m, 15, 12, 80), std::string(69, '#'));
}

TEST_F(PhraseEditorTest, NothingIsDrawnBeforeTheFirstKey) {
  GotoXY(m, 1, 14);
  Write(m, std::string(80, '#'));
  PhraseSlot slot;
  // No Enter is queued, so the script runs out at the first key wait; the row is untouched, yet
  // the cursor is already shown at column 7 of row 14.
  EXPECT_THROW(PhraseEditor(m, slot, 1), ScriptExhausted);
  EXPECT_EQ(RowText(m, 14), std::string(80, '#'));
  EXPECT_EQ(backend.shown_cursor_column, 7);
  EXPECT_EQ(backend.shown_cursor_row, 14);
}

TEST_F(PhraseEditorTest, RemovedCharactersStayInTheSpareBytes) {
  // "abcd", then Backspace twice: the length goes down to 2 and the cells of
  // "cd" keep their characters.
  Type("abcd");
  backend.PressKey(kKeyBackspace);
  backend.PressKey(kKeyBackspace);
  Enter();
  PhraseSlot slot;
  PhraseEditor(m, slot, 1);
  EXPECT_EQ(slot.length, 2);
  EXPECT_EQ(std::string(slot.chars.begin(), slot.chars.end()), "abcd" + std::string(36, ' '));

  // Removing from the middle moves the rest left; the old last cell keeps its
  // character.
  Type("wxyz");
  backend.PressExtended(kScanLeft);
  backend.PressExtended(kScanLeft);
  backend.PressExtended(kScanLeft);
  backend.PressExtended(kScanDelete);
  Enter();
  PhraseEditor(m, slot, 1);
  EXPECT_EQ(slot.length, 3);
  // "wxyz" with the cursor at the end, three Lefts put it on 'x'; Delete shifts "yz" left to give
  // "wyz", and the fourth byte keeps the old 'z'.
  EXPECT_EQ(std::string(slot.chars.begin(), slot.chars.end()), "wyzz" + std::string(36, ' '));
}

TEST_F(PhraseEditorTest, ShortenedPhraseIsWipedByTheBlanksAndNothingFurther) {
  GotoXY(m, 1, 14);
  Write(m, std::string(80, '#'));
  Type("abcdef");
  for (int i = 0; i < 3; ++i) backend.PressKey(kKeyBackspace);
  Enter();
  PhraseSlot slot;
  PhraseEditor(m, slot, 1);
  // Each shorter redraw's five blanks wipe what the longer one left, so "abc" is followed by
  // blanks up to column 17.
  EXPECT_EQ(RowText(m, 14, 7, 17), "abc        ");
  // The longest redraw reached column 6 + 6 + 5 = 17.
  EXPECT_EQ(RowText(m, 14, 18, 80), std::string(63, '#'));
}

TEST_F(PhraseEditorTest, FortyCharactersFillTheLineAndAFortyFirstIsRefused) {
  const std::string forty = "0123456789abcdefghijABCDEFGHIJ!@#$%^&*()";
  ASSERT_EQ(forty.size(), 40u);
  Type(forty);
  // Forty characters put the cursor at 7 + 40 = 47; Right goes no further.
  backend.PressExtended(kScanRight);  // goes no further than column 47
  Type("X");                          // refused at the end
  backend.PressExtended(kScanLeft);
  Type("Y");  // refused inside the phrase too
  Enter();
  PhraseSlot slot;
  // Phrase 3 is edited on row 16; its message goes to row 9.
  PhraseEditor(m, slot, 3);

  EXPECT_EQ(slot.text(), forty);
  EXPECT_EQ(WhereX(m), 46);
  EXPECT_TRUE(backend.tones.empty());
  // The 26-character message sits at columns 3 to 28, yet the lit span checked below runs to
  // column 42, with 43 back at 7.
  EXPECT_EQ(RowText(m, 9, 3, 28), "Input string 3 is too long");
  EXPECT_TRUE(SpanHas(m, 3, 9, 42, 15));
  EXPECT_EQ(AttributeAt(m, 43, 9), 7);
  EXPECT_EQ(RowText(m, 16, 7, 51), forty + "     ");
}

TEST_F(PhraseEditorTest, TypingTheFortiethCharacterPutsTheCursorAtColumn47) {
  // Without Enter the script runs out right after the fortieth 'a', so the shown cursor is the one
  // the editor leaves while waiting for the next key.
  Type(std::string(40, 'a'));
  EXPECT_THROW(
      {
        PhraseSlot slot;
        PhraseEditor(m, slot, 1);
      },
      ScriptExhausted);
  EXPECT_EQ(backend.shown_cursor_column, 47);
}

TEST_F(PhraseEditorTest, TheTooLongMessageOfPhraseTenShowsTen) {
  Type(std::string(41, 'q'));
  Enter();
  PhraseSlot slot;
  PhraseEditor(m, slot, 10);
  // The forty-first 'q' is refused; the message prints the two-digit number, one column longer
  // than for phrases 1 to 9, and phrase 10's row is 23.
  EXPECT_EQ(RowText(m, 9, 3, 29), "Input string 10 is too long");
  EXPECT_EQ(RowText(m, 23, 7, 46), std::string(40, 'q'));
}

TEST_F(PhraseEditorTest, PhraseNIsEditedOnRowNPlus13) {
  Type("hello");
  Enter();
  PhraseSlot slot;
  PhraseEditor(m, slot, 7);
  EXPECT_EQ(RowText(m, 20, 7, 11), "hello");
  // Row 14, phrase 1's row, stays blank: only row 7 + 13 is written.
  EXPECT_EQ(RowText(m, 14, 7, 11), "     ");
}

}  // namespace
}  // namespace kalmir
