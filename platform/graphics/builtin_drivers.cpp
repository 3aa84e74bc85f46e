#include "platform/graphics/builtin_drivers.h"

#include "platform/graphics/graphics_blocks.h"

namespace kalmir {
namespace {

constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// Two-colour adapters: every colour but the background shows as the foreground.
constexpr std::array<Rgb, 16> kMonochrome = {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite,
                                             kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                             kWhite, kWhite, kWhite, kWhite};

constexpr std::array<Rgb, 16> kStandard16 = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
}};

constexpr auto kCga = EncodeDriverBlock(Adapter::kCga, 640, 200, kMonochrome);
constexpr auto kEgaVga = EncodeDriverBlock(Adapter::kEgaVga, 640, 480, kStandard16);
constexpr auto kHerc = EncodeDriverBlock(Adapter::kHercules, 720, 348, kMonochrome);

}  // namespace

std::span<const uint8_t> CgaDriverBlock() {
  return kCga;
}
std::span<const uint8_t> EgaVgaDriverBlock() {
  return kEgaVga;
}
std::span<const uint8_t> HercDriverBlock() {
  return kHerc;
}

}  // namespace kalmir
