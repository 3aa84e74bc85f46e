#include "driver/text_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pages.h"
#include "text_cells.h"
#include "platform/backends/headless/headless_backend.h"

namespace kalmir {
namespace {

using test::CellText;

constexpr uint64_t kSecond = 1'000'000;

// Notes the screen and the cursor each time the program waits for a key, so a
// test sees each page as the user did while it waited.
class PausingBackend : public HeadlessBackend {
 public:
  struct Pause {
    CellGrid cells;
    int column, row;
  };
  std::vector<Pause> pauses;

  void WaitForInput() override {
    if (shown_text) pauses.push_back({*shown_text, shown_cursor_column, shown_cursor_row});
    HeadlessBackend::WaitForInput();
  }
};

struct StartUpTest : ::testing::Test {
  PausingBackend backend;
  Machine m{backend};
  SessionTemplate session;
  SessionClock clock;
  TemplateStore store;

  // Runs the text half until the script runs out.
  void RunUntilTheScriptEnds() {
    EXPECT_THROW(RunTextMode(m, session, clock, store), ScriptExhausted);
  }
};

// The rows of an image from `first` to `last`, as text.
std::string Rows(const CellGrid& cells, int first, int last) {
  std::string s;
  for (int r = first; r <= last; ++r) s += CellText(cells, r, 1, kTextColumns);
  return s;
}

TEST_F(StartUpTest, EachPageWaitsForEnterWithTheCursorInTheBottomRightCorner) {
  backend.TypeText("\r", 1 * kSecond);
  backend.TypeText("\r", 2 * kSecond);
  RunUntilTheScriptEnds();
  ASSERT_GE(backend.pauses.size(), 3u);
  EXPECT_EQ(backend.pauses[0].cells, WelcomePage);
  EXPECT_EQ(backend.pauses[0].column, 80);
  EXPECT_EQ(backend.pauses[0].row, 25);
  // Enter on row 25 scrolled the WelcomePage up a row before the AdvicePage
  // was copied over it, and left the cursor at the start of the bottom row.
  EXPECT_EQ(backend.pauses[1].cells, AdvicePage);
  EXPECT_EQ(backend.pauses[1].column, 1);
  EXPECT_EQ(backend.pauses[1].row, 25);
  EXPECT_EQ(LocateVideoBuffer(m), kColourVideo);
}

TEST_F(StartUpTest, TypingOnAPageScrollsItAndIsIgnored) {
  backend.TypeText("a", 1 * kSecond);
  backend.TypeText("\r", 2 * kSecond);
  backend.TypeText("bc", 3 * kSecond);
  backend.TypeText(std::string(130, 'x') + "\r", 4 * kSecond);
  RunUntilTheScriptEnds();
  ASSERT_GE(backend.pauses.size(), 5u);

  // The "a" went into the bottom-right cell; the console wrapped and scrolled.
  const CellGrid& typed = backend.pauses[1].cells;
  EXPECT_EQ(Rows(typed, 1, 23), Rows(WelcomePage, 2, 24));
  EXPECT_EQ(CellText(typed, 24, 1, 80), CellText(WelcomePage, 25, 1, 79) + "a");
  EXPECT_EQ(CellText(typed, 25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(backend.pauses[1].column, 1);
  EXPECT_EQ(backend.pauses[1].row, 25);

  // Then the AdvicePage, whatever was typed; what is typed on it echoes from
  // the start of its bottom row.
  EXPECT_EQ(backend.pauses[2].cells, AdvicePage);
  const CellGrid& advice_typed = backend.pauses[3].cells;
  EXPECT_EQ(CellText(advice_typed, 25, 1, 2), "bc");
  EXPECT_EQ(Rows(advice_typed, 1, 24), Rows(AdvicePage, 1, 24));
  EXPECT_EQ(CellText(advice_typed, 25, 3, 78), CellText(AdvicePage, 25, 3, 78));

  // A line longer than the line input holds still ends the AdvicePage: the
  // next wait is the Query stage's.
  ASSERT_EQ(backend.pauses.size(), 5u);
  EXPECT_EQ(Rows(backend.pauses[4].cells, 1, 25), Rows(QueryForm, 1, 25));
}

TEST_F(StartUpTest, TheStageTimesAreTakenOnTheQueryFormAfterTheQuery) {
  backend.SetTimeOfDay(22, 50, 40);
  backend.TypeText("\r\r");          // the two pages
  backend.TypeText("Icalm\r\rN");    // one phrase, not stored
  backend.TypeText("1h30\r1.30\r");  // a refused Stage 1 Time, then 1.30
  backend.TypeText("2.15\r");
  RunTextMode(m, session, clock, store);
  EXPECT_EQ(session.PhraseCount, 1);
  EXPECT_EQ(clock.StartHour, 22);
  EXPECT_EQ(clock.StartMinute, 50);
  EXPECT_EQ(clock.Stage1EndHour, 0);
  EXPECT_EQ(clock.Stage1EndMinute, 20);
  EXPECT_EQ(clock.SessionEndHour, 1);
  EXPECT_EQ(clock.SessionEndMinute, 5);
  EXPECT_EQ(CellText(m.text.cells, 8, 26, 4), "1.30");
  EXPECT_EQ(CellText(m.text.cells, 8, 71, 4), "2.15");
  EXPECT_EQ(CellText(m.text.cells, 14, 7, 4), "calm");
  EXPECT_EQ(backend.pending_input(), 0u);
}

TEST_F(StartUpTest, CtrlBreakOnThePageEndsTheProgram) {
  backend.PressBreak(1 * kSecond);
  try {
    RunTextMode(m, session, clock, store);
    FAIL() << "the program went on";
  } catch (const EarlyExit& e) {
    EXPECT_EQ(e.exit_code, 255);
  }
  // "^C" and a line end, written from the bottom-right corner, scrolled the
  // page up two rows.
  EXPECT_EQ(CellText(m.text.cells, 23, 80, 1), "^");
  EXPECT_EQ(CellText(m.text.cells, 24, 1, 2), "C ");
  EXPECT_EQ(Rows(m.text.cells, 1, 22), Rows(WelcomePage, 3, 24));
}

}  // namespace
}  // namespace kalmir
