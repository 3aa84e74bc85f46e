/*
 * Runs the console routines on a Machine built over a HeadlessBackend, where keys, Ctrl-Break and
 * window closes are scripted ahead and time is virtual. Each test gets a fresh backend and machine
 * from the fixture and checks the screen by reading text cells back, with columns and rows counted
 * from 1. ReadLine editing is a parameterised suite: a case may first read a previous line, which
 * Ctrl-D and Ctrl-F then copy from. Ctrl-Break and a closed window end the run with EarlyExit and
 * exit code 255, and reading a key when the script is empty throws ScriptExhausted rather than
 * blocking.
 */
#include "platform/runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/headless_backend.h"
#include "platform/keys.h"
#include "text_cells.h"

namespace kalmir {
namespace {

struct ConsoleTest : ::testing::Test {
  HeadlessBackend backend;
  // Members are built in declaration order, so m is constructed from a backend that already
  // exists; declaring m first would hand it an unconstructed backend.
  Machine m{backend};

  // Returns count cells of a row, starting at column first; Row(1) is the whole top row.
  std::string Row(int row, int first = 1, int count = kTextColumns) const {
    return test::CellText(m.text.cells, row, first, count);
  }
  uint8_t Attribute(int column, int row) const {
    return test::CellAttribute(m.text.cells, column, row);
  }
};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTextAttributeSeven) {
  EXPECT_EQ(m.text.attribute, 7);
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Attribute(80, 25), 7);
}

TEST_F(ConsoleTest, WriteWrapsAfterColumn80) {
  GotoXY(m, 78, 3);
  Write(m, "abcde");
  EXPECT_EQ(Row(3, 78, 3), "abc");
  EXPECT_EQ(Row(4, 1, 2), "de");
  EXPECT_EQ(WhereX(m), 3);
  EXPECT_EQ(WhereY(m), 4);
}

// Writing the last cell scrolls the whole screen up one row: "second" moves from row 2 to row 1,
// the "x" from row 25 to row 24, and the cursor ends at column 1 of row 25.
TEST_F(ConsoleTest, WritingTheBottomRightCellScrollsTheScreenUp) {
  GotoXY(m, 1, 1);
  Write(m, "top");
  GotoXY(m, 1, 2);
  Write(m, "second");
  m.text.attribute = 0x1F;  // the scrolled-in row takes the TextAttribute
  GotoXY(m, 80, 25);
  Write(m, "x");
  EXPECT_EQ(Row(1, 1, 6), "second");
  EXPECT_EQ(Row(24, 80, 1), "x");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Attribute(1, 25), 0x1F);
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 25);
}

TEST_F(ConsoleTest, WriteLineEndsTheLine) {
  GotoXY(m, 5, 25);
  // At row 25 the line end scrolls too, so "end" is read back from row 24.
  WriteLine(m, "end");
  EXPECT_EQ(Row(24, 5, 3), "end");
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 25);
}

TEST_F(ConsoleTest, GotoXYOutsideTheScreenIsIgnored) {
  GotoXY(m, 10, 10);
  GotoXY(m, 81, 1);
  GotoXY(m, 1, 0);
  EXPECT_EQ(WhereX(m), 10);
  EXPECT_EQ(WhereY(m), 10);
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheTextAttributeAndHomesTheCursor) {
  Write(m, "junk");
  GotoXY(m, 40, 20);
  ClearScreen(m);
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 1);
}

TEST_F(ConsoleTest, ExtendedKeysReadAsZeroThenTheScanCode) {
  // An extended key is queued as two bytes, a zero and then its scan code, ahead of the plain key
  // typed after it.
  backend.PressExtended(kScanLeft);
  backend.PressKey('a');
  EXPECT_EQ(ReadKey(m), 0);
  EXPECT_EQ(ReadKey(m), kScanLeft);
  EXPECT_EQ(ReadKey(m), 'a');
}

TEST_F(ConsoleTest, KeyPressedDoesNotTakeTheKey) {
  EXPECT_FALSE(KeyPressed(m));
  backend.PressKey('q');
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_TRUE(KeyPressed(m));
  EXPECT_EQ(ReadKey(m), 'q');
  EXPECT_FALSE(KeyPressed(m));
}

TEST_F(ConsoleTest, ReadKeyWaitsForAKeyTypedLater) {
  backend.PressKey('z', 5'000'000);
  // ReadKey moves the virtual clock forward to the moment the key was scripted.
  EXPECT_EQ(ReadKey(m), 'z');
  EXPECT_EQ(backend.now_micros, 5'000'000u);
}

TEST_F(ConsoleTest, ReadKeyWithNothingScriptedFailsInsteadOfHanging) {
  EXPECT_THROW(ReadKey(m), ScriptExhausted);
}

// One line typed into ReadLine: the keys, then what the line holds.
struct LineCase {
  const char* name;
  // Read with ReadLine before the case's keys are typed.
  std::string previous;                           // the line read before
  // A code of 0 marks an extended key named by its scan code; any other code is typed as is.
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // (code, scan)
  std::string expected;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

// Typed, Key and Ext build key lists that operator+ joins, so a case reads as one expression.
std::vector<std::pair<uint8_t, uint8_t>> Typed(const std::string& s) {
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  for (char c : s) keys.push_back({static_cast<uint8_t>(c), 0});
  return keys;
}
std::vector<std::pair<uint8_t, uint8_t>> operator+(
    std::vector<std::pair<uint8_t, uint8_t>> a, const std::vector<std::pair<uint8_t, uint8_t>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::pair<uint8_t, uint8_t>> Key(uint8_t code) {
  return {{code, 0}};
}
std::vector<std::pair<uint8_t, uint8_t>> Ext(uint8_t scan) {
  return {{0, scan}};
}

TEST_P(ReadLineTest, EditsTheLine) {
  const LineCase& c = GetParam();
  if (!c.previous.empty()) {
    backend.TypeText(c.previous + "\r");
    ReadLine(m);
  }
  for (auto [code, scan] : c.keys) {
    if (code == 0) {
      backend.PressExtended(scan);
    } else {
      backend.PressKey(code);
    }
  }
  backend.PressKey(kKeyEnter);
  // A fixed row makes the echo checkable; after Enter the cursor moves to column 1 of the next
  // row.
  GotoXY(m, 1, 5);
  EXPECT_EQ(ReadLine(m), c.expected);
  // The echo shows exactly the line, the rest of the row blank.
  EXPECT_EQ(Row(5, 1, static_cast<int>(c.expected.size()) + 3), c.expected + "   ");
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 6);
}

// Example: with "hello" read before, typing "ab" fills two places and one Ctrl-D copies the
// previous line's third character, giving "abl".
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineTest,
    ::testing::Values(
        LineCase{"Plain", "", Typed("1.30"), "1.30"},
        LineCase{"Backspace", "", Typed("abc") + Key(kKeyBackspace), "ab"},
        LineCase{"CtrlS", "", Typed("abc") + Key(kKeyCtrlS) + Key(kKeyCtrlS), "a"},
        LineCase{"BackspaceOnEmpty", "", Key(kKeyBackspace) + Typed("x"), "x"},
        LineCase{"Esc", "", Typed("abc") + Key(kKeyEsc) + Typed("d"), "d"},
        LineCase{"CtrlA", "", Typed("abc") + Key(kKeyCtrlA), ""},
        LineCase{"CtrlDOneCharacter", "hello", Key(kKeyCtrlD) + Key(kKeyCtrlD), "he"},
        LineCase{"CtrlDAfterTyping", "hello", Typed("ab") + Key(kKeyCtrlD), "abl"},
        LineCase{"CtrlDPastThePrevious", "hi", Typed("abc") + Key(kKeyCtrlD), "abc"},
        LineCase{"CtrlF", "hello", Typed("J") + Key(kKeyCtrlF), "Jello"},
        LineCase{"CtrlZIgnored", "", Typed("a") + Key(kKeyCtrlZ) + Typed("b"), "ab"},
        LineCase{"ControlKeysIgnored", "", Key(kKeyTab) + Key(2) + Typed("c"), "c"},
        LineCase{"ExtendedKeysIgnored", "",
                 Typed("a") + Ext(kScanLeft) + Ext(kScanDelete) + Ext(kScanF12) + Typed("b"), "ab"},
        LineCase{"HighCharacters", "", Key(0x81) + Key(0xE1), "\x81\xE1"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConsoleTest, ReadLineHoldsAt126Characters) {
  // Of the 130 characters typed, only the first 126 are kept.
  backend.TypeText(std::string(130, 'x') + "\r");
  EXPECT_EQ(ReadLine(m), std::string(126, 'x'));
}

TEST_F(ConsoleTest, BackspaceStepsBackOverAWrappedRowEnd) {
  // "ab" fills columns 79 and 80 and "c" wraps to row 11; the two backspaces erase "c" across the
  // row end and then "b".
  GotoXY(m, 79, 10);
  backend.TypeText("abc\b\b\r");
  EXPECT_EQ(ReadLine(m), "a");
  EXPECT_EQ(Row(10, 79, 2), "a ");
  EXPECT_EQ(Row(11, 1, 1), " ");
}

TEST_F(ConsoleTest, CtrlBreakAtAKeyReadWritesCaretCAndLeaves) {
  GotoXY(m, 1, 3);
  backend.TypeText("ab");
  // The break comes after "ab" is echoed, so ReadLine shows "ab^C" and ends the line before
  // leaving.
  backend.PressBreak(1000);
  try {
    ReadLine(m);
    FAIL() << "the Ctrl-Break was not acted on";
  } catch (const EarlyExit& e) {
    EXPECT_EQ(e.exit_code, 255);
  }
  EXPECT_EQ(Row(3, 1, 4), "ab^C");
  EXPECT_EQ(WhereY(m), 4);
}

TEST_F(ConsoleTest, CtrlBreakIsActedOnAtTheNextWrite) {
  backend.PressBreak();
  // The break is pending while KeyPressed polls; only Write acts on it.
  EXPECT_TRUE(KeyPressed(m));  // polling alone does not act on it
  EXPECT_THROW(Write(m, "x"), EarlyExit);
}

TEST_F(ConsoleTest, AClosedWindowLeavesAtOnce) {
  backend.CloseWindow();
  try {
    // A closed window is noticed at the first call, not at the next key read or write.
    KeyPressed(m);
    FAIL();
  } catch (const EarlyExit& e) {
    EXPECT_EQ(e.exit_code, 255);
  }
}

}  // namespace
}  // namespace kalmir
