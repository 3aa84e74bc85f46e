#include "platform/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace kalmir {
namespace {

// A sound device asking for blocks of `block` frames, one block every block
// period from `start` on, each late by `lateness(k)` microseconds. Requests
// reach the callback that follows them.
struct SimulatedDevice {
  int rate = 48000;
  int block = 512;
  uint64_t start = 1'000'000;
  std::function<uint64_t(int)> lateness = [](int) { return uint64_t{0}; };

  std::vector<float> Run(std::vector<ToneRequest> requests, uint64_t until) {
    ToneSynth synth(rate);
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(block));
    size_t next = 0;
    for (int k = 0;; ++k) {
      const uint64_t now =
          start + static_cast<uint64_t>(k) * block * 1'000'000 / rate + lateness(k);
      if (now > until) break;
      std::vector<ToneRequest> due;
      while (next < requests.size() && requests[next].at_micros <= now)
        due.push_back(requests[next++]);
      RenderTone(synth, due, now, buffer);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
  }
};

// The runs of sound, as [first, last] frames, split by at least 32 silent frames.
std::vector<std::pair<int, int>> SoundingRuns(const std::vector<float>& frames) {
  std::vector<std::pair<int, int>> runs;
  int silent = 1000;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
    if (frames[i] == 0.0f) {
      ++silent;
      continue;
    }
    if (silent >= 32) runs.push_back({i, i});
    runs.back().second = i;
    silent = 0;
  }
  return runs;
}

// Pitch by the rising zero crossings between frames `first` and `last`.
double Pitch(const std::vector<float>& frames, int first, int last, int rate) {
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

TEST(ToneSynth, BeepLastsItsTimeToTheFrameWhateverTheBlocks) {
  struct Case {
    int rate, block;
    uint64_t start_offset;  // of the beep after the device's first block
    uint64_t jitter;        // callbacks late by up to this much, in a pattern
  };
  for (const Case& c :
       {Case{48000, 512, 3'000, 0}, Case{48000, 1024, 7'777, 0}, Case{44100, 512, 10'001, 0},
        Case{48000, 512, 5'000, 2'500}, Case{44100, 1024, 20'000, 4'000}}) {
    SimulatedDevice device{.rate = c.rate, .block = c.block};
    device.lateness = [&](int k) { return (k * 7919 % 5) * c.jitter / 4; };
    const uint64_t begin = device.start + c.start_offset;
    std::vector<ToneRequest> requests;
    for (int i = 0; i < 5; ++i) {  // five beeps of 50 ms, 200 ms apart
      requests.push_back({begin + i * 250'000, 1000});
      requests.push_back({begin + i * 250'000 + 50'000, 0});
    }
    const std::vector<float> out = device.Run(requests, begin + 1'500'000);
    const auto runs = SoundingRuns(out);
    ASSERT_EQ(runs.size(), 5u) << c.rate << "/" << c.block;
    for (const auto& [first, last] : runs) {
      EXPECT_NEAR(last - first + 1, c.rate / 20, 1) << c.rate << "/" << c.block;
      EXPECT_NEAR(Pitch(out, first, last, c.rate), 1000.0, 5.0) << c.rate << "/" << c.block;
    }
    // Beeps that start from silence are placed afresh, so callback jitter can
    // move one beep against the next by at most the jitter, never by a block.
    for (size_t i = 1; i < runs.size(); ++i) {
      const double gap = (runs[i].first - runs[i - 1].first) * 1e6 / c.rate;
      EXPECT_NEAR(gap, 250'000.0, c.jitter + 1e6 / c.rate + 1) << c.rate << "/" << c.block;
    }
  }
}

TEST(ToneSynth, EdgesRampInsteadOfClicking) {
  SimulatedDevice device;
  const uint64_t begin = device.start + 2'000;
  const std::vector<float> out = device.Run({{begin, 440}, {begin + 100'000, 0}}, begin + 300'000);
  const auto runs = SoundingRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  const int ramp = ToneSynth(device.rate).ramp_frames;
  EXPECT_EQ(ramp, 72);  // 1.5 ms at 48 kHz
  const auto [first, last] = runs[0];
  // The first and last frames are near silence; full level only after the ramp.
  EXPECT_LT(std::abs(out[first]), kToneAmplitude * 2.0 / ramp);
  EXPECT_LT(std::abs(out[last]), kToneAmplitude * 2.0 / ramp);
  float peak_in_ramp = 0, peak = 0;
  for (int i = first; i < first + ramp / 2; ++i)
    peak_in_ramp = std::max(peak_in_ramp, std::abs(out[i]));
  for (int i = first; i <= last; ++i) peak = std::max(peak, std::abs(out[i]));
  EXPECT_LT(peak_in_ramp, kToneAmplitude * 0.6);
  EXPECT_NEAR(peak, kToneAmplitude, 0.02);
  EXPECT_NEAR(Pitch(out, first, last, device.rate), 440.0, 2.2);
}

TEST(ToneSynth, AChangeOfPitchKeepsTheToneGoing) {
  SimulatedDevice device;
  const uint64_t begin = device.start + 2'000;
  const std::vector<float> out =
      device.Run({{begin, 500}, {begin + 100'000, 1000}, {begin + 200'000, 0}}, begin + 400'000);
  const auto runs = SoundingRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  const auto [first, last] = runs[0];
  EXPECT_NEAR(last - first + 1, 9600, 1);
  EXPECT_NEAR(Pitch(out, first + 100, first + 4700, device.rate), 500.0, 2.5);
  EXPECT_NEAR(Pitch(out, first + 4900, last - 100, device.rate), 1000.0, 5.0);
}

TEST(ToneSynth, PitchesTheOutputCannotCarryAreSilent) {
  SimulatedDevice device;
  const uint64_t begin = device.start + 2'000;
  for (uint16_t hz : {24000, 32768, 65535}) {
    const std::vector<float> out = device.Run({{begin, hz}, {begin + 50'000, 0}}, begin + 100'000);
    EXPECT_TRUE(SoundingRuns(out).empty()) << hz;
  }
  // Just below half the rate there is still a tone.
  const std::vector<float> out = device.Run({{begin, 23000}, {begin + 50'000, 0}}, begin + 100'000);
  EXPECT_EQ(SoundingRuns(out).size(), 1u);
}

TEST(ToneSynth, ARequestLateForItsBlockSoundsAtOnce) {
  // The device stalls for 30 ms: the beep starts in the first block after it
  // and still lasts its 50 ms.
  SimulatedDevice device;
  device.lateness = [](int k) { return k >= 3 ? uint64_t{30'000} : uint64_t{0}; };
  const uint64_t begin = device.start + 2 * 10'667 + 1'000;
  const std::vector<float> out = device.Run({{begin, 800}, {begin + 50'000, 0}}, begin + 200'000);
  const auto runs = SoundingRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 3 * 512);
  EXPECT_NEAR(runs[0].second - runs[0].first + 1, 2400, 1);
}

TEST(ToneSynth, AStopWithoutAToneIsHarmless) {
  SimulatedDevice device;
  const std::vector<float> out =
      device.Run({{device.start + 1'000, 0}, {device.start + 2'000, 0}}, device.start + 50'000);
  EXPECT_TRUE(SoundingRuns(out).empty());
}

}  // namespace
}  // namespace kalmir
