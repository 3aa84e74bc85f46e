// The pixels of a Picture row by row, as the program drew them: for tests
// that compare what a display shows with what the program had.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/playback/picture.h"

namespace kalmir {

inline std::vector<uint8_t> RowMajor(const Picture& p) {
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out[y * p.width + x] = p.pixels[PixelIndex(p.width, x, y)];
  return out;
}

}  // namespace kalmir
