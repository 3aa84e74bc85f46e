/*
 * Checks the fixed 80x25 text page images cell for cell, plus the two routines that locate and
 * fill the text buffer. ExpectRows builds a model of a page from a list of texts placed on blanks
 * and of attribute spans laid over a default of 7, then compares the chosen rows with the page's
 * character and attribute bytes. The welcome and query pages are matched over all 25 rows. The
 * advice page is matched exactly on some rows only; row 7 and rows 12 to 24 are checked by looser
 * properties. The last two tests pin the buffer segment per startup mode and what ShowPage leaves
 * unchanged.
 */
#include "console/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_cells.h"
#include "platform/runtime/console.h"
#include "platform/backends/headless/headless_backend.h"

namespace kalmir {
namespace {

using test::CellAttribute;
using test::CellOffset;

// A text expected at a column of a row, in code page 437 bytes.
struct Placed {
  // Both are 1-based: ExpectRows subtracts 1 from each to index its 80-per-row model.
  int row, column;
  std::string text;
};
// An attribute expected over columns first..last of a row.
struct Span {
  // first and last are inclusive, so a span covers last - first + 1 cells; {2, 4, 4, 15} lights a
  // single cell.
  int row, first, last, attribute;
};

// Its 11 bytes are what the 112 spans of the welcome and advice pages cover, columns 29 to 39 of
// row 25.
const std::string kEnter = "<\xC4\xC4\xC4\xD9 ENTER";  // <───┘ ENTER

// Checks every cell of rows first_row..last_row: the characters are the placed
// texts on blanks, the attributes the spans over 7.
void ExpectRows(const CellGrid& page, const std::vector<Placed>& texts,
                const std::vector<Span>& spans, int first_row, int last_row) {
  // Each cell is a character byte and an attribute byte, so the model holds kCellGridBytes / 2
  // entries, indexed (row - 1) * 80 + column - 1.
  std::string chars(kCellGridBytes / 2, ' ');
  std::vector<int> attributes(kCellGridBytes / 2, 7);
  for (const Placed& p : texts) {
    // A text running past column 80 would spill into the next row of the flat model, so the test
    // stops instead of comparing wrong rows.
    ASSERT_LE(p.column - 1 + int(p.text.size()), kTextColumns) << p.text;
    // Texts are applied in list order; where two overlap, the later one's bytes are the ones
    // expected.
    chars.replace((p.row - 1) * 80 + p.column - 1, p.text.size(), p.text);
  }
  // Spans are applied in list order, so a later span wins on any cell two spans share.
  for (const Span& s : spans) {
    for (int c = s.first; c <= s.last; ++c) attributes[(s.row - 1) * 80 + c - 1] = s.attribute;
  }
  // Only rows first_row..last_row are compared, which lets a caller skip rows checked another way.
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = 1; c <= kTextColumns; ++c) {
      const int i = (r - 1) * 80 + c - 1;
      // EXPECT rather than ASSERT, so every wrong cell is reported with its column and row instead
      // of only the first.
      EXPECT_EQ(page[CellOffset(c, r)], uint8_t(chars[i]))
          << "character at column " << c << ", row " << r;
      EXPECT_EQ(CellAttribute(page, c, r), attributes[i])
          << "attribute at column " << c << ", row " << r;
    }
  }
}

TEST(PagesTest, WelcomePageCellForCell) {
  const std::vector<Placed> texts = {
      {1, 15, "Welcome to KALMIR, a self-hypnosis support program"},
      {3, 1, "Kalmir has five stages of operation, the first of which is divided in to two"},
      {4, 1, "distinct sections."},
      {5, 13, "Query : This Stage asks you to set the time limits for Stage 1"},
      {6, 21, "and Stage 2, and gets the Session Template, that is, a"},
      {7, 21, "series of 1 to 10 lines of suggestion.  The Session"},
      {8, 21, "Template can be stored to a file and contra-wise can be"},
      {9, 21, "recalled for later use."},
      {10, 11, "Stage 1 : This Stage uses repeatative patterns on lights, patterns,"},
      {11, 21, "sounds, and words to acheive a hypnotic state.  To start,"},
      {12, 21, "I recommend not less than half an hour for Stage 1."},
      {13, 11, "Interim : A short Stage which, after the hypnotic state is"},
      {14, 21, "achieved, concentrates your attention on the phrases which"},
      {15, 21, "follow in Stage 2."},
      {16, 11, "Stage 2 : This is the repeatition of the phrases that you input or"},
      {17, 21, "selected in the Query Stage. It is probably best to"},
      {18, 21, "'work' on only one subject during each Session and to keep"},
      {19, 21, "the phrases as short and succinct as possible; definitely"},
      {20, 21, "under 40 characters."},
      {21, 9, "Terminate : (Don't like the sound a' that, ma!)  Seriously, the"},
      {22, 21, "Terminate Stage breaks the state, while making it easier"},
      {23, 21, "to attain the same state and go deeper next time you use"},
      {24, 21, "Kalmir."},
      {25, 29, kEnter + " to continue"},
  };
  // Attribute 9 marks "KALMIR" (row 1, columns 26 to 31) and the stage names, 15 the word "five"
  // at columns 12 to 15 of row 3, and 112 the Enter symbol.
  const std::vector<Span> spans = {
      {1, 26, 31, 9},  {3, 12, 15, 15}, {5, 13, 17, 9}, {10, 11, 17, 9},
      {13, 11, 17, 9}, {16, 11, 17, 9}, {21, 9, 17, 9}, {25, 29, 39, 112},
  };
  ExpectRows(WelcomePage, texts, spans, 1, 25);
}

TEST(PagesTest, AdvicePageCellForCell) {
  const std::vector<Placed> texts = {
      {2, 1, "Best operation seems to be acheived in a darkened, quiet room with the monitor"},
      {3, 1, "contrast and brightness set to high.  Place yourself in a relaxed, comfortable"},
      {4, 1, "position and answer the questions posed by the program."},
      {6, 1, "Due to the Trojans and Viruses going round these days, I encourage you to check"},
      {8, 1, "make sure nothing has been modified in the directive text.  As I found during"},
      {9, 1, "testing, one can get oneself into a bit of a sticky wicket, with this Kalmir"},
      {10, 1, "program.  Nothing really serious, but better safe than sorry."},
      {25, 29, kEnter + " to continue"},
  };
  // On row 6, "Trojans" (12 to 18) and "Viruses" (24 to 30) are lit at 15, and "encourage" (58 to
  // 66) is set to 1.
  const std::vector<Span> spans = {
      {6, 12, 18, 15},
      {6, 24, 30, 15},
      {6, 58, 66, 1},
      {25, 29, 39, 112},
  };
  // Row 7 and rows 12 to 24 are left out here; they are checked below by their properties only.
  ExpectRows(AdvicePage, texts, spans, 1, 6);
  ExpectRows(AdvicePage, texts, spans, 8, 11);
  ExpectRows(AdvicePage, texts, spans, 25, 25);

  // Row 7 goes on with the sentence of row 6 and ends with "to", in 7.
  const std::string row7 = test::CellText(AdvicePage, 7, 1, 80);
  // Trailing blanks are trimmed so the last three characters are the end of the sentence.
  const std::string words = row7.substr(0, row7.find_last_not_of(' ') + 1);
  EXPECT_EQ(words.substr(words.size() - 3), " to");
  EXPECT_NE(words.find("file"), std::string::npos);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(CellAttribute(AdvicePage, c, 7), 7);

  // Rows 12 to 24, the program's own block: printable text in the page's
  // colours, naming the program.
  std::string block;
  // The block is not matched byte for byte: each cell must be printable ASCII (32 to 126) in
  // attribute 7, 9, 15 or 1, and the joined text must name "KALMIR" and "Ctrl-Break".
  for (int r = 12; r <= 24; ++r) {
    block += test::CellText(AdvicePage, r, 1, 80);
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = AdvicePage[CellOffset(c, r)];
      EXPECT_TRUE(ch >= 32 && ch < 127) << c << "," << r;
      const int a = CellAttribute(AdvicePage, c, r);
      EXPECT_TRUE(a == 7 || a == 9 || a == 15 || a == 1) << c << "," << r;
    }
  }
  EXPECT_NE(block.find("KALMIR"), std::string::npos);
  EXPECT_NE(block.find("Ctrl-Break"), std::string::npos);
}

TEST(PagesTest, QueryFormCellForCell) {
  // Corner, 76 bars and corner fill columns 1 to 78, the same cells the 15 spans of rows 5, 10 and
  // 25 cover; columns 79 and 80 stay blank in 7.
  const std::string rule(76, '\xCD');  // ═
  std::vector<Placed> texts = {
      {2, 4, "Input new Session Template"},
      {2, 53, "Select Session Template"},
      {3, 35, "Option?"},
      {5, 1, "\xC9" + rule + "\xBB"},   // ╔═╗
      {10, 1, "\xCC" + rule + "\xB9"},  // ╠═╣
      {25, 1, "\xC8" + rule + "\xBC"},  // ╚═╝
      {6, 3, "Session Template File Name :"},
      {7, 3, "Session Template Record Name :"},
      {7, 54, "|\x1Btruncate point"},  // |←truncate point
      {8, 3, "Stage 1 Time (HH.MM) :"},
      {8, 40, "Total Session Time : (HH.MM) :"},
      {11, 4, "Session Template Input"},
      {12, 7, "1"},
      {12, 16, "10"},
      {12, 26, "20"},
      {12, 36, "30"},
      {12, 46, "40"},
      {13, 7, "|"},
      {13, 16, "|"},
      {13, 26, "|"},
      {13, 36, "|"},
      {13, 46, "|"},
      {24, 21, kEnter + "  to terminate series"},
  };
  // Rows 2 carry single lit cells, the first letters of the two choices; the 16 cells 54 to 69 of
  // row 7 are the truncation marker; row 24's 112 span covers the Enter symbol and one blank after
  // it.
  std::vector<Span> spans = {
      {2, 4, 4, 15},   {2, 53, 53, 15}, {5, 1, 78, 15},    {10, 1, 78, 15},
      {25, 1, 78, 15}, {7, 54, 69, 15}, {24, 21, 32, 112},
  };
  // Side bars go on every row between the borders except 10, which holds the divider line.
  for (int r : {6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
    texts.push_back({r, 1, "\xBA"});  // ║
    texts.push_back({r, 78, "\xBA"});
    spans.push_back({r, 1, 1, 15});
    spans.push_back({r, 78, 78, 15});
  }
  // Numbers 1 to 10 label rows 14 to 23 at column 4; "10" takes columns 4 and 5.
  for (int n = 1; n <= 10; ++n) texts.push_back({n + 13, 4, std::to_string(n)});
  ExpectRows(QueryForm, texts, spans, 1, 25);
}

TEST(PagesTest, VideoBufferIsMonochromeOnlyInMode7) {
  HeadlessBackend backend;
  Machine m{backend};
  // Modes 0 to 3 all give segment 0xB800 at offset 0; of the modes tried, only 7 gives 0xB000.
  for (int mode : {0, 1, 2, 3}) {
    m.text.startup_mode = uint8_t(mode);
    EXPECT_EQ(LocateVideoBuffer(m), (VideoAddress{0xB800, 0})) << mode;
  }
  m.text.startup_mode = 7;
  EXPECT_EQ(LocateVideoBuffer(m), (VideoAddress{0xB000, 0}));
}

TEST(PagesTest, ShowPageCopiesTheImageAndLeavesCursorAndAttribute) {
  HeadlessBackend backend;
  Machine m{backend};
  // The cursor is parked at the last cell, away from the home position, so any move by ShowPage
  // would show.
  GotoXY(m, 80, 25);
  m.text.attribute = 0x1E;
  // dirty is cleared first so that the true expected below can only come from ShowPage.
  m.text.dirty = false;
  ShowPage(m, AdvicePage);
  EXPECT_EQ(m.text.cells, AdvicePage);
  EXPECT_EQ(WhereX(m), 80);
  EXPECT_EQ(WhereY(m), 25);
  EXPECT_EQ(m.text.attribute, 0x1E);
  EXPECT_TRUE(m.text.dirty);  // the new page will be shown
}

}  // namespace
}  // namespace kalmir
