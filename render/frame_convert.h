// The palette-indexed surface straight into the planes of a YUV 4:2:0 frame
// (BT.601, limited range), scaled nearest-pixel exactly as RenderSurface
// scales it. Sixteen colours need sixteen conversions, not one a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace kalmir {

struct YuvPlanes {
  uint8_t* y = nullptr;
  int y_stride = 0;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int chroma_stride = 0;
};

// A colour in BT.601 limited range.
struct Yuv {
  uint8_t y = 16, u = 128, v = 128;
};
Yuv YuvOf(Rgb c);

// Fills `out` (out_width x out_height, both even) with `surface` scaled; a
// chroma sample is the mean of the four pixels it covers. With `before`, a
// surface of the same size and palette that `out` already shows, only the
// output of the blocks of 16 source pixels on a row that differ is written. `scratch` is the
// caller's, kept between calls.
void SurfaceToYuv420(const PixelSurface& surface, int out_width, int out_height,
                     const YuvPlanes& out, std::vector<int>& scratch,
                     const PixelSurface* before = nullptr);

// Fills `out` with black.
void BlackYuv420(int out_width, int out_height, const YuvPlanes& out);

}  // namespace kalmir
