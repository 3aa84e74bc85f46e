/*
 * Registers the drivers and stroked fonts carried inside the program with the graphics layer,
 * using the driver or font call according to each item's kind. Any refusal is reported as two
 * console lines, and registration still goes on.
 */
#include "driver/builtin_graphics.h"

#include <array>
#include <string>

#include "platform/graphics/builtin_drivers.h"
#include "platform/graphics/builtin_fonts.h"
#include "platform/runtime/console.h"
#include "platform/graphics/graphics.h"

namespace kalmir {

std::span<const BuiltinItem> BuiltinGraphicsItems() {
  using Kind = BuiltinItem::Kind;
  // The function-local static is built on the first call and then kept, so the span returned below
  // stays valid for the whole run.
  static const std::array<BuiltinItem, 7> kItems = {{
      {Kind::kDriver, "CGA", CgaDriverBlock()},
      {Kind::kDriver, "EGA/VGA", EgaVgaDriverBlock()},
      {Kind::kDriver, "Herc", HercDriverBlock()},
      {Kind::kFont, "Gothic", GothicFontBlock()},
      {Kind::kFont, "SansSerif", SansSerifFontBlock()},
      {Kind::kFont, "Small", SmallFontBlock()},
      {Kind::kFont, "Triplex", TriplexFontBlock()},
  }};
  return kItems;
}

void RegisterBuiltinGraphics(Machine& m) {
  RegisterGraphicsItems(m, BuiltinGraphicsItems());
}

void RegisterGraphicsItems(Machine& m, std::span<const BuiltinItem> items) {
  for (const BuiltinItem& item : items) {
    int16_t number = item.kind == BuiltinItem::Kind::kDriver
                         ? RegisterDriverBlock(m.graphics, item.block)
                         : RegisterFontBlock(m.graphics, item.block);
    // A negative number from either register call counts as a refusal; zero and above are
    // accepted.
    if (number < 0) ReportRegisterFailure(m, item.short_name);
  }
}

void ReportRegisterFailure(Machine& m, std::string_view short_name) {
  WriteLine(m, std::string("Error.  Can't Register   ").append(short_name));
  // The result is read right after the refused call, so the message belongs to that refusal.
  WriteLine(m, GraphicsResultMessage(GraphicsResult(m.graphics)));
}

}  // namespace kalmir
