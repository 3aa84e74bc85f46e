#include "render/frame_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "platform/playback/nearest_scale.h"

namespace kalmir {

Yuv YuvOf(Rgb c) {
  const double r = c.r, g = c.g, b = c.b;
  const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(v)); };
  return {byte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
          byte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
          byte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

void SurfaceToYuv420(const PixelSurface& surface, int out_width, int out_height,
                     const YuvPlanes& out, std::vector<int>& scratch, const PixelSurface* before) {
  const int width = surface.width, height = surface.height;
  if (width <= 0 || height <= 0 || surface.pixels.size() < static_cast<size_t>(width) * height) {
    BlackYuv420(out_width, out_height, out);
    return;
  }
  std::array<Yuv, 16> colours;
  for (int i = 0; i < 16; ++i) colours[i] = YuvOf(surface.palette[i]);
  if (before != nullptr &&
      (before->width != width || before->height != height || before->palette != surface.palette ||
       before->pixels.size() != surface.pixels.size())) {
    before = nullptr;
  }
  // The source column of each output column, as every picture is scaled; then
  // where the output of each block of kBlock source columns begins, on an even
  // column so that a block holds whole chroma samples.
  constexpr int kBlock = 16;
  const int blocks = (width + kBlock - 1) / kBlock;
  scratch.resize(static_cast<size_t>(out_width + blocks + 1));
  int* const column = scratch.data();
  int* const block_first = scratch.data() + out_width;
  MapNearestSources(width, std::span<int>(column, static_cast<size_t>(out_width)));
  for (int b = 0, x = 0; b < blocks; ++b) {
    while (x < out_width && column[x] < b * kBlock) ++x;
    block_first[b] = x & ~1;
  }
  block_first[blocks] = out_width;
  const auto source_row = [&](int y) {
    return static_cast<ptrdiff_t>(NearestSource(y, height, out_height)) * width;
  };

  ptrdiff_t made_from[2] = {-1, -1};  // the source rows of the pair above
  for (int cy = 0; cy < out_height / 2; ++cy) {
    const ptrdiff_t at[2] = {source_row(2 * cy), source_row(2 * cy + 1)};
    const uint8_t* rows[2] = {surface.pixels.data() + at[0], surface.pixels.data() + at[1]};
    uint8_t* y_rows[2] = {out.y + static_cast<ptrdiff_t>(2 * cy) * out.y_stride,
                          out.y + static_cast<ptrdiff_t>(2 * cy + 1) * out.y_stride};
    uint8_t* u_row = out.u + static_cast<ptrdiff_t>(cy) * out.chroma_stride;
    uint8_t* v_row = out.v + static_cast<ptrdiff_t>(cy) * out.chroma_stride;
    if (at[0] == made_from[0] && at[1] == made_from[1]) {
      // Upscaled: the same source rows as the pair above, so the same output.
      std::memcpy(y_rows[0], y_rows[0] - 2 * out.y_stride, out_width);
      std::memcpy(y_rows[1], y_rows[1] - 2 * out.y_stride, out_width);
      std::memcpy(u_row, u_row - out.chroma_stride, out_width / 2);
      std::memcpy(v_row, v_row - out.chroma_stride, out_width / 2);
      continue;
    }
    made_from[0] = at[0];
    made_from[1] = at[1];
    for (int b = 0; b < blocks; ++b) {
      if (block_first[b] == block_first[b + 1]) continue;
      if (before != nullptr) {
        // Output whose source pixels did not change shows as it did. The
        // source columns are those of the block's output, which at its even
        // start may reach one column into the block before.
        const int first = column[block_first[b]];
        const auto n = static_cast<size_t>(column[block_first[b + 1] - 1] + 1 - first);
        if (std::memcmp(rows[0] + first, before->pixels.data() + at[0] + first, n) == 0 &&
            std::memcmp(rows[1] + first, before->pixels.data() + at[1] + first, n) == 0) {
          continue;
        }
      }
      for (int k = 0; k < 2; ++k) {
        for (int x = block_first[b]; x < block_first[b + 1]; ++x)
          y_rows[k][x] = colours[rows[k][column[x]] & 15].y;
      }
      for (int cx = block_first[b] / 2; cx < block_first[b + 1] / 2; ++cx) {
        const int c0 = column[2 * cx], c1 = column[2 * cx + 1];
        const Yuv& a = colours[rows[0][c0] & 15];
        const Yuv& b2 = colours[rows[0][c1] & 15];
        const Yuv& c = colours[rows[1][c0] & 15];
        const Yuv& d = colours[rows[1][c1] & 15];
        u_row[cx] = static_cast<uint8_t>((a.u + b2.u + c.u + d.u + 2) / 4);
        v_row[cx] = static_cast<uint8_t>((a.v + b2.v + c.v + d.v + 2) / 4);
      }
    }
  }
}

void BlackYuv420(int out_width, int out_height, const YuvPlanes& out) {
  for (int y = 0; y < out_height; ++y)
    std::memset(out.y + static_cast<ptrdiff_t>(y) * out.y_stride, 16, out_width);
  for (int y = 0; y < out_height / 2; ++y) {
    std::memset(out.u + static_cast<ptrdiff_t>(y) * out.chroma_stride, 128, out_width / 2);
    std::memset(out.v + static_cast<ptrdiff_t>(y) * out.chroma_stride, 128, out_width / 2);
  }
}

}  // namespace kalmir
