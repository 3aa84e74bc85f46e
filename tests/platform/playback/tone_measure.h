// Measures rendered tone frames the way the real-time benchmark measures the
// sound sink: tones as runs above half level, pitch by zero crossings.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "platform/playback/tone_synth.h"

namespace kalmir {

// The tones as [first, end) frames where the level is at least half. A run
// ends where the level stays below half for a quarter of a millisecond, so
// the steps of the square wave do not split it.
inline std::vector<std::pair<int, int>> HalfLevelRuns(const std::vector<float>& frames) {
  std::vector<std::pair<int, int>> runs;
  const float half = static_cast<float>(kToneAmplitude / 2);
  int quiet = 1000;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    if (std::abs(frames[i]) < half) {
      ++quiet;
      continue;
    }
    if (quiet >= 12) runs.push_back({i, i + 1});
    runs.back().second = i + 1;
    quiet = 0;
  }
  return runs;
}

// Pitch by the rising zero crossings between frames `first` and `last`.
inline double Pitch(const std::vector<float>& frames, int first, int last, int rate) {
  int crossings = 0, first_crossing = -1, last_crossing = -1;
  for (int i = first + 1; i <= last; ++i) {
    if (frames[i - 1] < 0 && frames[i] >= 0) {
      if (first_crossing < 0) first_crossing = i;
      last_crossing = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * double(rate) / (last_crossing - first_crossing);
}

}  // namespace kalmir
