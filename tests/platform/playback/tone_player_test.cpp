#include "platform/playback/tone_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tone_measure.h"

namespace kalmir {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr double kBlockMicros = 1e6 * kBlock / kRate;
constexpr uint64_t kLatency = 50'000;

// A sound server asking for blocks of frames, as PulseAudio does: the device
// consumes frames at its steady rate, and the request for each block comes
// at a moment that `when(k, ideal)` moves about: early in a burst, late when
// the machine is busy. Requests for tones reach the block asked for after
// their stamp.
struct SimulatedServer {
  double drift_ppm = 0;  // the device's clock against the monotonic one
  std::function<double(int, double)> when = [](int, double ideal) { return ideal; };

  // Runs the stream from `start` to `until` and returns the frames with the
  // moment frame 0 was asked for.
  std::vector<float> Run(TonePlayer& player, const std::vector<ToneRequest>& requests,
                         uint64_t start, uint64_t until) {
    std::vector<float> out;
    std::vector<float> block(kBlock);
    size_t next = 0;
    uint64_t last = 0;
    for (int k = 0;; ++k) {
      const double ideal = start + k * kBlockMicros * (1 + drift_ppm * 1e-6);
      // A request never comes before the one before it.
      const auto now = std::max(last, static_cast<uint64_t>(when(k, ideal)));
      last = now;
      if (now > until) break;
      std::vector<ToneRequest> due;
      while (next < requests.size() && requests[next].at_micros <= now)
        due.push_back(requests[next++]);
      PlayToneBlock(player, due, now, block);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
};

// Beeps of 50 ms every 245 ms, from `from` on.
std::vector<ToneRequest> Beeps(uint64_t from, int count) {
  std::vector<ToneRequest> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back({from + i * 245'000ull, static_cast<uint16_t>(1000 - i)});
    requests.push_back({from + i * 245'000ull + 50'000, 0});
  }
  return requests;
}

struct Pattern {
  const char* name;
  double drift_ppm;
  std::function<double(int, double)> when;
};

TEST(TonePlayer, EveryToneKeepsItsLengthAndSpacingWhateverTheRequests) {
  const Pattern patterns[] = {
      {"steady", 0, [](int, double t) { return t; }},
      // Requests two at a time, the second a block early.
      {"bursts", 0, [](int k, double t) { return t - (k % 2) * kBlockMicros; }},
      // Late by up to 15 ms, in a pattern.
      {"jitter", 0, [](int k, double t) { return t + (k * 7919 % 16) * 1000.0; }},
      // A device clock 80 parts in a million slow, with jitter.
      {"drift", -80, [](int k, double t) { return t + (k * 7919 % 11) * 1000.0; }},
      // One callback held up 40 ms by a busy machine, the next ones catching up.
      {"stall", 0, [](int k, double t) { return k == 1200 ? t + 40'000 : t; }},
  };
  for (const Pattern& p : patterns) {
    SimulatedServer server{p.drift_ppm, p.when};
    TonePlayer player(kRate, kLatency);
    const uint64_t start = 1'000'000;
    // The tones start 20 s in, as a session's graphics start after the pages
    // and the form, once the clock has settled.
    const uint64_t first = start + 20'000'000;
    const std::vector<ToneRequest> requests = Beeps(first, 40);
    const std::vector<float> out = server.Run(player, requests, start, first + 11'000'000);
    const auto runs = HalfLevelRuns(out);
    ASSERT_EQ(runs.size(), 40u) << p.name;
    const double micros_per_frame = 1e6 / kRate * (1 + p.drift_ppm * 1e-6);
    for (size_t i = 0; i < runs.size(); ++i) {
      const double length = (runs[i].second - runs[i].first) * micros_per_frame;
      EXPECT_NEAR(length, 50'000, 100) << p.name << " tone " << i;
      if (i > 0) {
        const double spacing = (runs[i].first - runs[i - 1].first) * micros_per_frame;
        EXPECT_NEAR(spacing, 245'000, 250) << p.name << " tone " << i;
      }
    }
    EXPECT_EQ(player.late_edges, 0u) << p.name;
  }
}

TEST(TonePlayer, ToneStartsALatencyAfterItsStampOnTheRequestSchedule) {
  SimulatedServer server;
  TonePlayer player(kRate, kLatency);
  const uint64_t start = 1'000'000, first = start + 10'000'000;
  const std::vector<float> out = server.Run(player, Beeps(first, 1), start, first + 500'000);
  const auto runs = HalfLevelRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  // Frame f is asked for at start + f / rate; the tone lands at its stamp
  // plus the latency on that schedule.
  EXPECT_NEAR(start + runs[0].first * 1e6 / kRate, first + kLatency, 25);
}

TEST(TonePlayer, ALatencyShorterThanABlockMakesLateEdgesNotLostOnes) {
  SimulatedServer server;
  TonePlayer player(kRate, 5'000);
  const uint64_t start = 1'000'000, first = start + 10'000'000;
  const std::vector<float> out = server.Run(player, Beeps(first, 5), start, first + 1'500'000);
  EXPECT_EQ(HalfLevelRuns(out).size(), 5u);
  EXPECT_GT(player.late_edges, 0u);
}

// Requests every block period from `start`, late by `late(k)`.
SampleClock Feed(int blocks, double start, double drift_ppm,
                 const std::function<double(int)>& late) {
  SampleClock c = MakeSampleClock(kRate);
  for (int k = 0; k < blocks; ++k) {
    const double at = start + k * kBlockMicros * (1 + drift_ppm * 1e-6) + late(k);
    SampleClockRequest(c, static_cast<uint64_t>(at), int64_t{k} * kBlock, kBlock);
  }
  return c;
}

TEST(SampleClock, FollowsTheEarliestRequestsNotTheLateOnes) {
  // Half the requests late by up to 20 ms, some by 60: the line is the
  // schedule itself, and the device's rate comes out of it.
  const auto late = [](int k) {
    return k % 2 ? (k * 7919 % 21) * 1000.0 : (k % 97 == 0 ? 60'000.0 : 0.0);
  };
  for (double drift : {0.0, -80.0, 120.0}) {
    const SampleClock c = Feed(3000, 1e6, drift, late);  // a minute
    const double frame = 2999.0 * kBlock;
    const double schedule = 1e6 + frame * 1e6 / kRate * (1 + drift * 1e-6);
    EXPECT_NEAR(SampleClockFrame(c, schedule), frame, 2) << drift;
    EXPECT_EQ(c.relocks, 0u) << drift;
  }
}

TEST(SampleClock, AStreamThatMovesStartsTheLineAfresh) {
  // After 20 s the stream is 30 ms later against its frames, as when the
  // server ran dry: within two seconds the line follows it.
  const auto late = [](int k) { return k * kBlockMicros >= 20e6 ? 30'000.0 : 0.0; };
  const SampleClock c = Feed(1200, 1e6, 0, late);
  EXPECT_EQ(c.relocks, 1u);
  const double frame = 1199.0 * kBlock;
  EXPECT_NEAR(SampleClockFrame(c, 1e6 + frame * 1e6 / kRate + 30'000), frame, 2);
}

TEST(SampleClock, ADeviceThatSkipsFramesStartsAfresh) {
  SampleClock c = Feed(100, 1e6, 0, [](int) { return 0.0; });
  SampleClockRequest(c, static_cast<uint64_t>(1e6 + 100 * kBlockMicros), 105 * kBlock, kBlock);
  EXPECT_EQ(c.relocks, 1u);
  EXPECT_NEAR(SampleClockFrame(c, 1e6 + 100 * kBlockMicros), 105.0 * kBlock, 1);
}

}  // namespace
}  // namespace kalmir
