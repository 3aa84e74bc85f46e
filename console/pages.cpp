/*
 * Builds the welcome, advice and query-form page images as compile-time constants, each from 25
 * UTF-8 text rows and a list of attribute blocks. BuildPage decodes each row one character at a
 * time with NextCharacter and maps it to a code page 437 byte with Cp437. It then pads the row
 * with spaces, sets every attribute to 7 and paints the blocks in order. Because the pages are
 * constexpr, a row that is too wide or an unlisted glyph stops compilation. At run time ShowPage
 * copies a finished image over the text buffer.
 */
#include "console/pages.h"

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "platform/runtime/console.h"

namespace kalmir {

namespace {

// One attribute over a block of cells: rows first_row..last_row, columns
// first_column..last_column. Cells no block names keep attribute 7.
struct AttributeBlock {
  // Rows and columns count from 1, as on the screen; BuildPage subtracts 1 from each before
  // computing an offset.
  int first_row;
  int last_row;
  int first_column;
  int last_column;
  uint8_t attribute;
};

constexpr uint8_t kNormal = 7;     // light grey on black
constexpr uint8_t kBright = 15;    // white on black
constexpr uint8_t kLightBlue = 9;  // light blue on black
constexpr uint8_t kBlue = 1;       // blue on black
constexpr uint8_t kInverse = 112;  // black on light grey: the Enter symbols

// The next character of a UTF-8 page row, starting at s[i]; moves i past it.
constexpr char32_t NextCharacter(std::string_view s, std::size_t& i) {
  // Bytes below 0x80 are ASCII and come back unchanged. A lead byte of 0xF0 or more is followed by
  // three continuation bytes, 0xE0 or more by two, and anything else by one.
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  // The mask keeps the payload bits of the lead byte. For "─" (E2 94 80), follow is 2 and the mask
  // 0x3F >> 2 = 0x0F gives 2. Then (2 << 6) | 0x14 = 0x94, and (0x94 << 6) | 0x00 = 0x2500.
  char32_t c = lead & (0x3F >> follow);
  while (follow-- > 0) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return c;
}

// The glyphs beyond ASCII that the pages use, with their code page 437 codes.
struct Glyph {
  char32_t unicode;
  uint8_t code;
};
constexpr Glyph kGlyphs[] = {
    {U'←', 27},  {U'╣', 185}, {U'║', 186}, {U'╗', 187}, {U'╝', 188}, {U'─', 196},
    {U'╚', 200}, {U'╔', 201}, {U'╠', 204}, {U'═', 205}, {U'┘', 217},
};

// The code page 437 code of a character of a page row. The rows are written in
// UTF-8 so that they read like the screen; a glyph not in kGlyphs stops the
// build.
constexpr uint8_t Cp437(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  for (const Glyph& g : kGlyphs) {
    if (g.unicode == c) return g.code;
  }
  // A throw cannot be evaluated in a constant expression. So a page row with a glyph missing from
  // kGlyphs makes the constexpr page definitions fail to compile; the string only documents the
  // cause.
  throw "a page row holds a glyph the pages do not use";
}

// A page image from its 25 rows, each written from column 1, and its
// attribute blocks, applied in order over attribute 7.
constexpr CellGrid BuildPage(std::span<const std::string_view, kTextRows> rows,
                             std::span<const AttributeBlock> blocks) {
  CellGrid cells{};
  for (int r = 0; r < kTextRows; ++r) {
    int column = 0;
    // i advances by the byte length of each UTF-8 character while column advances by one. So a
    // border row of three-byte glyphs still counts one cell per glyph.
    for (std::size_t i = 0; i < rows[r].size(); ++column) {
      // The check comes before the write, so a long row never spills into the next row's bytes.
      if (column >= kTextColumns) throw "a page row is wider than the screen";
      // Row r, counted from 0, starts at byte r * 2 * kTextColumns; each cell's character sits at
      // its even byte.
      cells[r * 2 * kTextColumns + column * 2] = Cp437(NextCharacter(rows[r], i));
    }
    for (; column < kTextColumns; ++column) cells[r * 2 * kTextColumns + column * 2] = ' ';
  }
  // Every odd byte, the attribute of a cell, starts at kNormal. The blocks then override parts of
  // it, and a later block over the same cells wins.
  for (std::size_t i = 1; i < cells.size(); i += 2) cells[i] = kNormal;
  for (const AttributeBlock& b : blocks) {
    for (int r = b.first_row; r <= b.last_row; ++r) {
      for (int c = b.first_column; c <= b.last_column; ++c) {
        // With 80 columns, the welcome page's Enter block at row 25, column 29 lands at 24 * 160 +
        // 28 * 2 + 1 = 3897.
        cells[(r - 1) * 2 * kTextColumns + (c - 1) * 2 + 1] = b.attribute;
      }
    }
  }
  return cells;
}

// clang-format off
constexpr std::string_view kWelcomeRows[] = {
    "              Welcome to KALMIR, a self-hypnosis support program",
    "",
    "Kalmir has five stages of operation, the first of which is divided in to two",
    "distinct sections.",
    "            Query : This Stage asks you to set the time limits for Stage 1",
    "                    and Stage 2, and gets the Session Template, that is, a",
    "                    series of 1 to 10 lines of suggestion.  The Session",
    "                    Template can be stored to a file and contra-wise can be",
    "                    recalled for later use.",
    "          Stage 1 : This Stage uses repeatative patterns on lights, patterns,",
    "                    sounds, and words to acheive a hypnotic state.  To start,",
    "                    I recommend not less than half an hour for Stage 1.",
    "          Interim : A short Stage which, after the hypnotic state is",
    "                    achieved, concentrates your attention on the phrases which",
    "                    follow in Stage 2.",
    "          Stage 2 : This is the repeatition of the phrases that you input or",
    "                    selected in the Query Stage. It is probably best to",
    "                    'work' on only one subject during each Session and to keep",
    "                    the phrases as short and succinct as possible; definitely",
    "                    under 40 characters.",
    "        Terminate : (Don't like the sound a' that, ma!)  Seriously, the",
    "                    Terminate Stage breaks the state, while making it easier",
    "                    to attain the same state and go deeper next time you use",
    "                    Kalmir.",
    "                            <───┘ ENTER to continue",
};

// Each block covers the word in its comment, so its columns must match the row text. For example,
// KALMIR follows 14 spaces and "Welcome to ", so it fills columns 26 to 31.
constexpr AttributeBlock kWelcomeAttributes[] = {
    { 1,  1, 26, 31, kLightBlue},  // KALMIR
    { 3,  3, 12, 15, kBright},     // five
    { 5,  5, 13, 17, kLightBlue},  // Query
    {10, 10, 11, 17, kLightBlue},  // Stage 1
    {13, 13, 11, 17, kLightBlue},  // Interim
    {16, 16, 11, 17, kLightBlue},  // Stage 2
    {21, 21,  9, 17, kLightBlue},  // Terminate
    {25, 25, 29, 39, kInverse},    // <───┘ ENTER
};

constexpr std::string_view kAdviceRows[] = {
    "",
    "Best operation seems to be acheived in a darkened, quiet room with the monitor",
    "contrast and brightness set to high.  Place yourself in a relaxed, comfortable",
    "position and answer the questions posed by the program.",
    "",
    "Due to the Trojans and Viruses going round these days, I encourage you to check",
    "the contents of this program with a file viewer, or other suitable programs, to",
    "make sure nothing has been modified in the directive text.  As I found during",
    "testing, one can get oneself into a bit of a sticky wicket, with this Kalmir",
    "program.  Nothing really serious, but better safe than sorry.",
    "",
    "                     KALMIR - self-hypnosis support program",
    "",
    "Kalmir guides you through one timed session: a tunnel of words and tones to",
    "relax you, your own suggestion phrases, and a gentle return to full awareness.",
    "It keeps no data of its own: the only files it reads or writes are the template",
    "files that you name yourself in the Query stage.",
    "",
    "The lettering of the graphics stages is drawn with the Hershey fonts; the glyphs",
    "of the text screen come from GNU Unifont.",
    "",
    "Sessions are meant for relaxation only.  They are no medical treatment.",
    "",
    "To leave early, press Ctrl-Break at any text prompt; it ends the program.",
    "                            <───┘ ENTER to continue",
};

// kAdviceRows begins with an empty line, so row 6 here is the Trojans line. "Due to the " takes
// columns 1 to 11, so Trojans fills 12 to 18.
constexpr AttributeBlock kAdviceAttributes[] = {
    { 6,  6, 12, 18, kBright},     // Trojans
    { 6,  6, 24, 30, kBright},     // Viruses
    { 6,  6, 58, 66, kBlue},       // encourage
    {12, 12, 22, 27, kLightBlue},  // KALMIR
    {22, 22, 51, 70, kBright},     // no medical treatment
    {24, 24, 23, 32, kBright},     // Ctrl-Break
    {25, 25, 29, 39, kInverse},    // <───┘ ENTER
};

// Each box-drawing glyph is three UTF-8 bytes but one screen cell. So these rows stay within the
// 80-column limit that BuildPage checks.
constexpr std::string_view kQueryFormRows[] = {
    "",
    "   Input new Session Template                       Select Session Template",
    "                                  Option?",
    "",
    "╔════════════════════════════════════════════════════════════════════════════╗",
    "║ Session Template File Name :                                               ║",
    "║ Session Template Record Name :                     |←truncate point        ║",
    "║ Stage 1 Time (HH.MM) :               Total Session Time : (HH.MM) :        ║",
    "║                                                                            ║",
    "╠════════════════════════════════════════════════════════════════════════════╣",
    "║  Session Template Input                                                    ║",
    "║     1        10        20        30        40                              ║",
    "║     |        |         |         |         |                               ║",
    "║  1                                                                         ║",
    "║  2                                                                         ║",
    "║  3                                                                         ║",
    "║  4                                                                         ║",
    "║  5                                                                         ║",
    "║  6                                                                         ║",
    "║  7                                                                         ║",
    "║  8                                                                         ║",
    "║  9                                                                         ║",
    "║  10                                                                        ║",
    "║                   <───┘ ENTER  to terminate series                         ║",
    "╚════════════════════════════════════════════════════════════════════════════╝",
};

// The border blocks brighten the frame: row 5 top, rows 6 to 24 on both sides, row 10 the divider
// and row 25 the bottom. The labels inside stay at attribute 7.
constexpr AttributeBlock kQueryFormAttributes[] = {
    { 2,  2,  4,  4, kBright},   // the I of Input
    { 2,  2, 53, 53, kBright},   // the S of Select
    { 5,  5,  1, 78, kBright},   // top border
    { 6, 24,  1,  1, kBright},   // left border
    { 6, 24, 78, 78, kBright},   // right border
    {10, 10,  1, 78, kBright},   // divider
    {25, 25,  1, 78, kBright},   // bottom border
    { 7,  7, 54, 69, kBright},   // |←truncate point
    {24, 24, 21, 32, kInverse},  // <───┘ ENTER
};
// clang-format on

static_assert(std::size(kWelcomeRows) == kTextRows);
// BuildPage takes its rows as a span of fixed extent kTextRows, so each row array must hold
// exactly that many rows.
static_assert(std::size(kAdviceRows) == kTextRows);
static_assert(std::size(kQueryFormRows) == kTextRows);

}  // namespace

// Constant initialisation runs BuildPage in the compiler, so the images are finished data in the
// program and any throw inside it is a build error.
constexpr CellGrid WelcomePage = BuildPage(kWelcomeRows, kWelcomeAttributes);
constexpr CellGrid AdvicePage = BuildPage(kAdviceRows, kAdviceAttributes);
constexpr CellGrid QueryForm = BuildPage(kQueryFormRows, kQueryFormAttributes);

// Text mode 7 is the monochrome mode, whose buffer is at segment 0xB000; every other start-up mode
// gets the colour buffer at 0xB800.
VideoAddress LocateVideoBuffer(const Machine& m) {
  return m.text.startup_mode == 7 ? kMonochromeVideo : kColourVideo;
}

// One assignment replaces every cell, characters and attributes alike, so anything the Query stage
// wrote into the previous page is gone.
void ShowPage(Machine& m, const CellGrid& image) {
  VideoBuffer(m) = image;
  m.text.dirty = true;
}

}  // namespace kalmir
