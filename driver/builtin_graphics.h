// The display drivers and stroked fonts the program carries inside itself,
// made known to the graphics layer before the graphics screen opens, so that
// no driver or font file is needed at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/runtime/machine.h"

namespace kalmir {

// One built-in driver or font: its block and the name its failure report uses.
struct BuiltinItem {
  enum class Kind : uint8_t { kDriver, kFont };
  Kind kind = Kind::kDriver;
  std::string_view short_name;
  std::span<const uint8_t> block;
};

// The seven items in the order of registration: the CGA, EGA/VGA and Herc
// drivers, then the Gothic, SansSerif, Small and Triplex fonts.
std::span<const BuiltinItem> BuiltinGraphicsItems();

// Registers the seven built-in items.
void RegisterBuiltinGraphics(Machine& m);

// Registers each item in turn; one the graphics layer refuses is reported by
// ReportRegisterFailure and the next item is registered all the same.
void RegisterGraphicsItems(Machine& m, std::span<const BuiltinItem> items);

// Writes "Error.  Can't Register   " and the short name as one line, then the
// graphics layer's message for its result code (which reading resets) as another.
void ReportRegisterFailure(Machine& m, std::string_view short_name);

}  // namespace kalmir
