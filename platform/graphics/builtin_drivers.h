// The three display drivers the program carries, as driver blocks
// (platform/graphics_blocks.h) ready to register.
#pragma once

#include <cstdint>
#include <span>

namespace kalmir {

// CGA and MCGA: 640x200, two colours, 1 is white.
std::span<const uint8_t> CgaDriverBlock();
// EGA and VGA: 640x480 with the standard 16-colour palette (1 is blue).
std::span<const uint8_t> EgaVgaDriverBlock();
// Hercules: 720x348, monochrome.
std::span<const uint8_t> HercDriverBlock();

}  // namespace kalmir
