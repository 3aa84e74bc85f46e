#include "console/form_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "console/pages.h"
#include "text_cells.h"
#include "platform/runtime/console.h"
#include "platform/keys.h"

namespace kalmir {
namespace {

using test::Attributes;
using test::CellAttribute;
using test::CellText;
using test::Same;

struct FormFieldsTest : ::testing::Test {
  test::WatchingBackend backend;
  Machine m{backend};

  FormFieldsTest() { backend.cells = &m.text.cells; }

  // Tones as (hz, length in ms).
  std::vector<std::pair<int, int>> RecordedTones() const {
    std::vector<std::pair<int, int>> t;
    for (const ToneRecord& r : backend.tones) t.emplace_back(r.hz, int(r.length_micros / 1000));
    return t;
  }
  std::string Row(int row, int first, int count) const {
    return CellText(m.text.cells, row, first, count);
  }
};

using ToneList = std::vector<std::pair<int, int>>;

TEST_F(FormFieldsTest, BeepSoundsFiftyMillisecondsThenStops) {
  Beep(m, 567);
  Beep(m, 5000);
  EXPECT_EQ(RecordedTones(), (ToneList{{567, 50}, {5000, 50}}));
  EXPECT_EQ(backend.tones[1].start_micros, 50'000u);
  EXPECT_FALSE(backend.tones[1].sounding);
}

struct SpanCase {
  int first, row, last;
  bool on;
  int from_column, to_column;  // the cells of `row` expected to change; empty when from > to
};

TEST_F(FormFieldsTest, HighlightSpanSetsOnlyTheAttributesOfItsCells) {
  const SpanCase cases[] = {
      {3, 6, 30, true, 3, 30},    // the file-name label
      {35, 3, 41, true, 35, 41},  // "Option?"
      {1, 5, 78, true, 1, 78},    // over the box's top border
      {7, 7, 7, true, 7, 7},      // one cell
      {8, 7, 7, true, 1, 0},      // first past last: nothing
      {1, 25, 80, true, 1, 80},   // the whole last row
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.row << "," << c.last);
    ShowPage(m, QueryForm);
    m.text.attribute = 7;
    for (int i = 1; i < kCellGridBytes; i += 2) m.text.cells[i] = 3;  // a colour no span sets
    const CellGrid before = m.text.cells;
    GotoXY(m, 12, 20);
    HighlightSpan(m, c.first, c.row, c.last, c.on);
    for (int r = 1; r <= kTextRows; ++r) {
      for (int col = 1; col <= kTextColumns; ++col) {
        const bool in = r == c.row && col >= c.from_column && col <= c.to_column;
        ASSERT_EQ(CellAttribute(m.text.cells, col, r), in ? 15 : 3) << col << "," << r;
        ASSERT_EQ(m.text.cells[test::CellOffset(col, r)], before[test::CellOffset(col, r)]);
      }
    }
    EXPECT_EQ(WhereX(m), 12);
    EXPECT_EQ(WhereY(m), 20);
    EXPECT_EQ(m.text.attribute, 7);
  }
}

TEST_F(FormFieldsTest, SwitchingASpanOffLeavesNormalWhateverWasThere) {
  ShowPage(m, QueryForm);  // row 24 holds the Enter symbol in 112
  HighlightSpan(m, 19, 24, 34, true);
  HighlightSpan(m, 19, 24, 34, false);
  EXPECT_EQ(Attributes(m.text.cells, 24, 19, 34), Same(7, 19, 34));
  EXPECT_EQ(CellAttribute(m.text.cells, 78, 24), 15);  // the border beyond the span
}

TEST_F(FormFieldsTest, ClearMessageLineBlanksColumns3To71AndNormalisesTo76) {
  ShowPage(m, QueryForm);
  GotoXY(m, 1, 9);
  m.text.attribute = 7;
  Write(m, std::string(80, 'x'));
  HighlightSpan(m, 1, 9, 80, true);
  ClearMessageLine(m);
  EXPECT_EQ(Row(9, 1, 2), "xx");
  EXPECT_EQ(Row(9, 3, 69), std::string(69, ' '));
  EXPECT_EQ(Row(9, 72, 9), std::string(9, 'x'));  // beyond column 71 stays
  EXPECT_EQ(Attributes(m.text.cells, 9, 1, 2), Same(15, 1, 2));
  EXPECT_EQ(Attributes(m.text.cells, 9, 3, 76), Same(7, 3, 76));
  EXPECT_EQ(Attributes(m.text.cells, 9, 77, 80), Same(15, 77, 80));
  EXPECT_EQ(WhereX(m), 72);
  EXPECT_EQ(WhereY(m), 9);
}

TEST_F(FormFieldsTest, ShowMessageWritesFromColumn3AndLightsUpToItsLastColumn) {
  ShowPage(m, QueryForm);
  ShowMessage(m, "Want to try another File?      ", 32);
  EXPECT_EQ(Row(9, 3, 31), "Want to try another File?      ");
  EXPECT_EQ(Attributes(m.text.cells, 9, 3, 32), Same(15, 3, 32));
  EXPECT_EQ(Attributes(m.text.cells, 9, 33, 77), Same(7, 33, 77));
  EXPECT_EQ(WhereX(m), 34);
  EXPECT_TRUE(backend.tones.empty());
  // The next message clears the previous one.
  ShowMessage(m, "Short", 7);
  EXPECT_EQ(Row(9, 3, 31), "Short" + std::string(26, ' '));
  EXPECT_EQ(Attributes(m.text.cells, 9, 8, 32), Same(7, 8, 32));
}

TEST_F(FormFieldsTest, FileNameFieldRefusesFewerThanTwoCharacters) {
  ShowPage(m, QueryForm);
  GotoXY(m, 32, 6);
  Write(m, std::string(46, 'o'));  // an earlier name, up to the border
  backend.column = 3;
  backend.row = 6;
  // Each line comes a second after the last, so each is taken while its
  // attempt waits for it.
  backend.TypeText("\r", 1'000'000);
  backend.TypeText("a\r", 2'000'000);
  backend.TypeText("ab\r", 3'000'000);
  std::string name = "old";
  FileNameField(m, name);
  EXPECT_EQ(name, "ab");
  EXPECT_EQ(RecordedTones(), (ToneList{{2000, 50}, {2000, 50}, {2000, 50}}));
  // The label is lit while each line is read and dark after it.
  EXPECT_EQ(backend.seen, (std::vector<int>{15, 15, 15, 15, 15, 15}));
  EXPECT_EQ(Attributes(m.text.cells, 6, 3, 30), Same(7, 3, 30));
  EXPECT_EQ(Row(6, 32, 46), "ab" + std::string(44, ' '));
  // The blank stays inside the field: border and the row below are untouched.
  EXPECT_EQ(m.text.cells[test::CellOffset(78, 6)], 186);
  EXPECT_EQ(CellAttribute(m.text.cells, 78, 6), 15);
  EXPECT_EQ(Row(7, 1, 32), CellText(QueryForm, 7, 1, 32));
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 7);
}

TEST_F(FormFieldsTest, FileNameFieldTakesTheNameAsTyped) {
  ShowPage(m, QueryForm);
  backend.TypeText(" My File.TPL \r");
  std::string name;
  FileNameField(m, name);
  EXPECT_EQ(name, " My File.TPL ");
  EXPECT_EQ(Row(6, 32, 13), " My File.TPL ");
}

TEST_F(FormFieldsTest, FileNameFieldNeverOffersTheEarlierLine) {
  ShowPage(m, QueryForm);
  backend.TypeText("x\r");
  backend.PressKey(kKeyCtrlF);  // brings back the previous line, "x"
  backend.TypeText("y\r");
  std::string name;
  FileNameField(m, name);
  EXPECT_EQ(name, "xy");
}

TEST_F(FormFieldsTest, RecordNameFieldRefusesAnEmptyNameWithItsLabelStillLit) {
  ShowPage(m, QueryForm);
  backend.column = 3;
  backend.row = 7;
  backend.TypeText("\r", 1'000'000);
  backend.TypeText("\r", 2'000'000);
  backend.TypeText("R1\r", 3'000'000);
  std::string name;
  RecordNameField(m, name);
  EXPECT_EQ(name, "R1");
  EXPECT_EQ(RecordedTones(), (ToneList{{2500, 50}, {2500, 50}, {2500, 50}}));
  EXPECT_EQ(backend.seen, (std::vector<int>{15, 15, 15, 15, 15}));
  EXPECT_EQ(Attributes(m.text.cells, 7, 3, 32), Same(7, 3, 32));
}

TEST_F(FormFieldsTest, RecordNameFieldCutsToTwentyWhileTheScreenShowsAll) {
  ShowPage(m, QueryForm);
  const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  backend.TypeText(typed + "\r");
  std::string name;
  RecordNameField(m, name);
  EXPECT_EQ(name, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(Row(7, 34, 25), typed);          // over the truncation marker from column 54
  EXPECT_EQ(Row(7, 59, 11), "ncate point");  // the rest of the marker
}

TEST_F(FormFieldsTest, RecordNameFieldAcceptsSpacesOnly) {
  ShowPage(m, QueryForm);
  backend.TypeText("   \r");
  std::string name;
  RecordNameField(m, name);
  EXPECT_EQ(name, "   ");
}

TEST_F(FormFieldsTest, RecordNameFieldBlanksItsTwentyCellsOnASecondCall) {
  ShowPage(m, QueryForm);
  backend.TypeText("ABCDEFGHIJKLMNOPQRST\r");
  backend.TypeText("z\r");
  std::string name;
  RecordNameField(m, name);
  RecordNameField(m, name);
  EXPECT_EQ(name, "z");
  EXPECT_EQ(Row(7, 34, 20), "z" + std::string(19, ' '));
  EXPECT_EQ(Row(7, 54, 2), "|\x1b");  // the marker stays
}

}  // namespace
}  // namespace kalmir
