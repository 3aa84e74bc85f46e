/*
 * Tests the registration of the seven built-in graphics items, three adapter drivers and four
 * fonts: their order, that a clean registration writes nothing and leaves each adapter openable,
 * and that a refused item is reported in two screen lines while the later items still register.
 * RegisterWithDamaged makes refused items by flipping one bit in fixture-owned copies of their
 * data before handing the list to RegisterGraphicsItems. Row trims the blanks off a row so reports
 * compare as plain strings.
 */
#include "driver/builtin_graphics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/runtime/console.h"
#include "platform/backends/headless/headless_backend.h"
#include "text_cells.h"

namespace kalmir {
namespace {

struct BuiltinGraphicsTest : ::testing::Test {
  HeadlessBackend backend;
  Machine m{backend};

  // The characters of a row, without its trailing blanks.
  std::string Row(int row) const {
    const std::string s = test::CellText(m.text.cells, row, 1, kTextColumns);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  // The seven built-in items with those at `damaged` (positions in the order
  // of registration) carrying one flipped byte.
  void RegisterWithDamaged(std::set<size_t> damaged) {
    // A copy of the built-in list, so chosen items can be pointed at damaged data.
    std::vector<BuiltinItem> items(BuiltinGraphicsItems().begin(), BuiltinGraphicsItems().end());
    copies_.clear();
    copies_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      copies_.emplace_back(items[i].block.begin(), items[i].block.end());
      if (damaged.count(i)) {
        // Flips the lowest bit of the middle byte; a 100-byte block gets byte 50 changed.
        copies_.back()[copies_.back().size() / 2] ^= 0x01;
        items[i].block = copies_.back();
      }
    }
    RegisterGraphicsItems(m, items);
  }

 private:
  // A member rather than a local, so the damaged copies live as long as the fixture.
  std::vector<std::vector<uint8_t>> copies_;
};

TEST_F(BuiltinGraphicsTest, TheSevenItemsInTheirOrder) {
  using Kind = BuiltinItem::Kind;
  const std::pair<Kind, std::string_view> expected[] = {
      {Kind::kDriver, "CGA"},   {Kind::kDriver, "EGA/VGA"}, {Kind::kDriver, "Herc"},
      {Kind::kFont, "Gothic"},  {Kind::kFont, "SansSerif"}, {Kind::kFont, "Small"},
      {Kind::kFont, "Triplex"},
  };
  auto items = BuiltinGraphicsItems();
  ASSERT_EQ(items.size(), 7u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].kind, expected[i].first);
    EXPECT_EQ(items[i].short_name, expected[i].second);
  }
}

TEST_F(BuiltinGraphicsTest, AllSevenRegisterAndNothingIsWritten) {
  // The cursor is parked at the last cell so any report or move would show.
  GotoXY(m, 80, 25);
  CellGrid before = m.text.cells;
  RegisterBuiltinGraphics(m);
  EXPECT_EQ(m.text.cells, before);
  EXPECT_EQ(WhereX(m), 80);
  EXPECT_EQ(WhereY(m), 25);
  ASSERT_EQ(m.graphics.drivers.size(), 3u);
  EXPECT_EQ(m.graphics.drivers[0].adapter, Adapter::kCga);
  EXPECT_EQ(m.graphics.drivers[1].adapter, Adapter::kEgaVga);
  EXPECT_EQ(m.graphics.drivers[2].adapter, Adapter::kHercules);
  for (int font : {kTriplexFont, kSmallFont, kSansSerifFont, kGothicFont}) {
    EXPECT_TRUE(m.graphics.fonts[static_cast<size_t>(font)].present) << font;
  }
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
}

TEST_F(BuiltinGraphicsTest, EveryAdapterOpensAfterTheBuiltinRegistration) {
  RegisterBuiltinGraphics(m);
  for (Adapter a : {Adapter::kCga, Adapter::kEgaVga, Adapter::kHercules}) {
    backend.adapter = a;
    OpenSurface(m);
    EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
    SetLettering(m.graphics, {kTriplexFont, 2});
    SetLettering(m.graphics, {kSansSerifFont, 4});
    EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
    CloseSurface(m);
  }
}

TEST_F(BuiltinGraphicsTest, ARefusedDriverIsReportedAndTheLaterItemsStillRegister) {
  // Index 1 is EGA/VGA: its report fills rows 1 and 2, the cursor is left at column 1 of row 3,
  // and only CGA and Hercules remain as drivers.
  RegisterWithDamaged({1});  // EGA/VGA
  EXPECT_EQ(Row(1), "Error.  Can't Register   EGA/VGA");
  EXPECT_EQ(Row(2), GraphicsResultMessage(kGraphicsInvalidDriver));
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(WhereX(m), 1);
  EXPECT_EQ(WhereY(m), 3);
  ASSERT_EQ(m.graphics.drivers.size(), 2u);
  EXPECT_EQ(m.graphics.drivers[1].adapter, Adapter::kHercules);
  for (int font : {kTriplexFont, kSmallFont, kSansSerifFont, kGothicFont}) {
    EXPECT_TRUE(m.graphics.fonts[static_cast<size_t>(font)].present) << font;
  }
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);  // the report read it

  OpenSurface(m);  // the desktop's adapter has no driver now
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsDriverNotFound);
}

TEST_F(BuiltinGraphicsTest, TwoRefusedItemsGiveFourLinesInRegistrationOrder) {
  // The set's order does not matter; reports follow registration order, CGA (index 0) before
  // Triplex (index 6).
  RegisterWithDamaged({6, 0});  // Triplex and CGA
  EXPECT_EQ(Row(1), "Error.  Can't Register   CGA");
  EXPECT_EQ(Row(2), GraphicsResultMessage(kGraphicsInvalidDriver));
  EXPECT_EQ(Row(3), "Error.  Can't Register   Triplex");
  EXPECT_EQ(Row(4), GraphicsResultMessage(kGraphicsInvalidFont));
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(m.graphics.drivers.size(), 2u);
  EXPECT_FALSE(m.graphics.fonts[kTriplexFont].present);
  EXPECT_TRUE(m.graphics.fonts[kGothicFont].present);
}

TEST_F(BuiltinGraphicsTest, ReportWritesAtTheCursorAndResetsTheResult) {
  GotoXY(m, 10, 7);
  // The result is set by hand so the report has a message to print and its reset to ok can be
  // seen.
  m.graphics.result = kGraphicsInvalidFont;
  ReportRegisterFailure(m, "Gothic");
  // The report starts at the cursor's column 10, hence nine leading blanks, and its second line
  // goes to the next row.
  EXPECT_EQ(Row(7), std::string(9, ' ') + "Error.  Can't Register   Gothic");
  EXPECT_EQ(Row(8), GraphicsResultMessage(kGraphicsInvalidFont));
  EXPECT_EQ(GraphicsResult(m.graphics), kGraphicsOk);
}

}  // namespace
}  // namespace kalmir
