// The four stroked fonts the program carries, as font blocks
// (platform/graphics_blocks.h) ready to register. They are converted at build
// time from the Hershey vector fonts in data/fonts/ (see data/fonts/README).
#pragma once

#include <cstdint>
#include <span>

namespace kalmir {

std::span<const uint8_t> TriplexFontBlock();    // font 1, from rowmant.jhf
std::span<const uint8_t> SmallFontBlock();      // font 2, from rowmans.jhf
std::span<const uint8_t> SansSerifFontBlock();  // font 3, from futural.jhf
std::span<const uint8_t> GothicFontBlock();     // font 4, from gothiceng.jhf

}  // namespace kalmir
