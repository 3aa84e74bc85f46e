// Nearest-pixel scaling: the one mapping by which every picture is scaled,
// whether drawn into the window, tile by tile or whole, or written into a
// render's frames, so that all of them show the same pixels. Output position
// o of out_size shows source position o * size / out_size, rounded down.
#pragma once

#include <cstdint>
#include <span>

namespace kalmir {

// The source position that output position `out` shows when `size` source
// positions are scaled onto `out_size`.
constexpr int NearestSource(int out, int size, int out_size) {
  return static_cast<int>(int64_t{out} * size / out_size);
}

// The first output position that shows `source` or a later source position:
// source s covers output positions [FirstOutput(s), FirstOutput(s + 1)),
// which is empty where a downscale leaves s out.
constexpr int FirstOutput(int source, int size, int out_size) {
  return static_cast<int>((int64_t{source} * out_size + size - 1) / size);
}

// Fills `map` with the source position each of its map.size() output
// positions shows.
inline void MapNearestSources(int size, std::span<int> map) {
  const int out_size = static_cast<int>(map.size());
  for (int o = 0; o < out_size; ++o) map[o] = NearestSource(o, size, out_size);
}

}  // namespace kalmir
