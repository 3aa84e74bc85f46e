#include "platform/playback/tone_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "tone_measure.h"

namespace kalmir {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr double kBlockMicros = 1e6 * kBlock / kRate;
constexpr uint64_t kLatency = 50'000;

// A sound server asking for blocks of frames, as PulseAudio does. The device
// plays block k at `played(k)`: at its steady rate (with `drift_ppm`), moved
// by `moved(k)` where the stream moved (a stall the server ran dry in). The
// request for each block comes at a moment that `when(k, played)` moves
// about: early in a burst, late when the machine is busy. The program posts
// each tone request `lag(i)` after its stamp (a program thread behind its
// schedule); a request reaches the first block asked for after it is posted.
struct SimulatedServer {
  double drift_ppm = 0;
  std::function<double(int, double)> when = [](int, double played) { return played; };
  std::function<double(int)> moved = [](int) { return 0.0; };
  std::function<double(size_t)> lag = [](size_t) { return 0.0; };

  // What the device played: the frames, and when each block of them played.
  struct Played {
    std::vector<float> frames;
    std::vector<double> block_at;
    // When frame `f` (fractional) played, on the monotonic clock.
    double At(double f) const {
      const auto k = static_cast<size_t>(f / kBlock);
      return block_at[k] + (f - double(k) * kBlock) * 1e6 / kRate;
    }
  };

  Played Run(TonePlayer& player, const std::vector<ToneRequest>& requests, uint64_t start,
             uint64_t until) {
    Played out;
    std::vector<float> block(kBlock);
    size_t next = 0;
    uint64_t last = 0;
    for (int k = 0;; ++k) {
      const double played = start + k * kBlockMicros * (1 + drift_ppm * 1e-6) + moved(k);
      // A request never comes before the one before it.
      const auto now = std::max(last, static_cast<uint64_t>(when(k, played)));
      last = now;
      if (now > until) break;
      std::vector<ToneRequest> due;
      while (next < requests.size() && requests[next].at_micros + lag(next) <= now)
        due.push_back(requests[next++]);
      PlayToneBlock(player, due, now, block);
      out.frames.insert(out.frames.end(), block.begin(), block.end());
      out.block_at.push_back(played);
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

// The tones heard: their onsets and lengths as the device played them, in us.
struct HeardTone {
  double onset, length;
};
// A tone's length is counted in the device's frames: a stream that stops
// for a while inside a tone holds it, but plays it whole.
std::vector<HeardTone> Heard(const SimulatedServer::Played& played) {
  std::vector<HeardTone> heard;
  for (const auto& [first, end] : HalfLevelRuns(played.frames)) {
    heard.push_back({played.At(first), (end - first) * 1e6 / kRate});
  }
  return heard;
}

struct Pattern {
  const char* name;
  double drift_ppm;
  std::function<double(int, double)> when;
};

// How a sound server's requests may come.
std::vector<Pattern> RequestPatterns() {
  return {
      {"steady", 0, [](int, double t) { return t; }},
      // Requests two at a time, the second a block early.
      {"bursts", 0, [](int k, double t) { return t - (k % 2) * kBlockMicros; }},
      // Late by up to 15 ms, in a pattern.
      {"jitter", 0, [](int k, double t) { return t + (k * 7919 % 16) * 1000.0; }},
      // A device clock 80 parts in a million slow, with jitter.
      {"drift", -80, [](int k, double t) { return t + (k * 7919 % 11) * 1000.0; }},
      // One callback held up 40 ms by a busy machine, the next ones catching up.
      {"stall", 0, [](int k, double t) { return k == 1200 ? t + 40'000 : t; }},
      // A busy machine: every request of a second late by 0 to 3.6 ms more
      // than those of the second before, so the earliest request of each
      // second, which the clock learns from, moves by frames from one second
      // to the next.
      {"busy", 0,
       [](int k, double t) { return t + (k / 47 * 7919 % 9) * 450.0 + (k * 7919 % 23) * 1'000.0; }},
      // A compile starting 21.5 s in: from then on every request comes 3 ms
      // later, and the clock's line follows second by second.
      {"busy from 21.5 s", 0, [](int, double t) { return t > 22'500'000 ? t + 3'000 : t; }},
      // A program beside the session keeping the machine busy (one grabbing
      // the screen): every request late by 1.5 to 3 ms, by another amount
      // each second, and by up to 6 ms more within it; then one quiet second
      // 27 s in, whose earliest request lays the clock's line 1.5 ms earlier
      // than the busy seconds did.
      {"busy, then a quiet second", 0,
       [](int k, double t) {
         const int second = static_cast<int>(t / 1e6);
         const double busy = second == 27 ? 0 : 1'500 + (second * 7919 % 7) * 250.0;
         return t + busy + (k * 7919 % 13) * 500.0;
       }},
  };
}

TEST(TonePlayer, EveryToneKeepsItsLengthAndSpacingWhateverTheRequests) {
  for (const Pattern& p : RequestPatterns()) {
    SimulatedServer server{p.drift_ppm, p.when};
    TonePlayer player(kRate, kLatency);
    const uint64_t start = 1'000'000;
    // The tones start 20 s in, as a session's graphics start after the pages
    // and the form, once the clock has settled.
    const uint64_t first = start + 20'000'000;
    const std::vector<ToneRequest> requests = Beeps(first, 40);
    const auto played = server.Run(player, requests, start, first + 11'000'000);
    const auto runs = HalfLevelRuns(played.frames);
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
    EXPECT_EQ(player.shift_count, 0u) << p.name;
  }
}

// Tones asked back to back (the next starts at the very stamp the one before
// stops, as in Stage 1's first cycle) sound as one wave that changes pitch:
// no edge between them may open a gap, however the clock's line moves
// meanwhile.
// Also 2 s after the stream opened, while the clock has no slope yet and
// follows a device 200 parts in a million fast second by second.
TEST(TonePlayer, BackToBackTonesSoundAsOneWaveWhateverTheRequests) {
  std::vector<Pattern> patterns = RequestPatterns();
  patterns.push_back({"fast device", -200, [](int, double t) { return t; }});
  for (const Pattern& p : patterns) {
    for (const uint64_t after : {20'000'000ull, 2'000'000ull}) {
      SCOPED_TRACE(after);
      SimulatedServer server{p.drift_ppm, p.when};
      TonePlayer player(kRate, kLatency);
      const uint64_t start = 1'000'000, first = start + after;
      std::vector<ToneRequest> requests;
      for (int i = 0; i < 100; ++i) {
        const uint64_t at = first + i * 40'000ull;
        if (i > 0) requests.push_back({at, 0});
        requests.push_back({at, static_cast<uint16_t>(1100 - 5 * i)});
      }
      requests.push_back({first + 4'000'000, 0});
      const auto played = server.Run(player, requests, start, first + 5'000'000);
      const auto runs = HalfLevelRuns(played.frames);
      ASSERT_EQ(runs.size(), 1u) << p.name;
      const double micros_per_frame = 1e6 / kRate * (1 + p.drift_ppm * 1e-6);
      EXPECT_NEAR((runs[0].second - runs[0].first) * micros_per_frame, 4'000'000, 100) << p.name;
      // The square wave passes through its steps in a frame or two; a gap
      // between two tones ramps the level down and up over several.
      int below = 0, longest = 0;
      const int ramp = player.synth.ramp_frames;
      for (int f = runs[0].first + ramp; f < runs[0].second - ramp; ++f) {
        below = std::abs(played.frames[f]) < 0.97 * kToneAmplitude ? below + 1 : 0;
        longest = std::max(longest, below);
      }
      EXPECT_LE(longest, 3) << p.name;
      EXPECT_EQ(player.shift_count, 0u) << p.name;
    }
  }
}

TEST(TonePlayer, ToneStartsALatencyAfterItsStampOnTheRequestSchedule) {
  SimulatedServer server;
  TonePlayer player(kRate, kLatency);
  const uint64_t start = 1'000'000, first = start + 10'000'000;
  const auto played = server.Run(player, Beeps(first, 1), start, first + 500'000);
  const auto runs = HalfLevelRuns(played.frames);
  ASSERT_EQ(runs.size(), 1u);
  // Frame f is asked for at start + f / rate; the tone lands at its stamp
  // plus the latency on that schedule.
  EXPECT_NEAR(start + runs[0].first * 1e6 / kRate, first + kLatency, 25);
}

TEST(TonePlayer, ALatencyShorterThanABlockMakesLateEdgesNotLostOrShortenedTones) {
  SimulatedServer server;
  TonePlayer player(kRate, 5'000);
  const uint64_t start = 1'000'000, first = start + 10'000'000;
  const auto played = server.Run(player, Beeps(first, 5), start, first + 1'500'000);
  const auto heard = Heard(played);
  ASSERT_EQ(heard.size(), 5u);
  // A late stop lengthens its tone; a late start moves the whole tone.
  for (const HeardTone& tone : heard) EXPECT_GE(tone.length, 50'000 - 100);
  EXPECT_GT(player.late_edges, 0u);
}

// A session's tones against the schedules a sound server and the program's
// thread may bring: the start of a new stream, a stream that moves, a
// program thread behind its schedule. Whatever comes, every tone is heard
// once and whole, in its order, and the timeline moves against the stamps
// only at a silence, as often as the case allows.
struct Schedule {
  const char* name;
  uint64_t latency;
  SimulatedServer server;
  std::vector<ToneRequest> requests;
  size_t most_shifts;       // moves of the timeline allowed, each at a silence
  bool late_allowed;        // edges may find their frames rendered
  size_t device_moves = 0;  // the stream itself moved this often
};

// The first beeps of a session: Enter, Enter, then the option prompt's beep
// 300 ms after the stream opened, the key typed during it with its beep right
// after (5 ms on, the time to read the key), and beeps 1 s and 3 s later.
std::vector<ToneRequest> EarlyBeeps(uint64_t opened) {
  std::vector<ToneRequest> requests;
  for (uint64_t at : {opened + 300'000, opened + 355'000, opened + 1'355'000, opened + 3'355'000}) {
    requests.push_back({at, 1300});
    requests.push_back({at + 50'000, 0});
  }
  return requests;
}

// Tones close together, as in Stage 1's first cycle: 45 ms each, the next
// starting 5 ms after the one before stops (a silence the measure can see).
std::vector<ToneRequest> CloseTones(uint64_t from, int count) {
  std::vector<ToneRequest> requests;
  for (int i = 0; i < count; ++i) {
    const uint64_t at = from + i * 50'000ull;
    requests.push_back({at, static_cast<uint16_t>(1100 - i)});
    requests.push_back({at + 45'000, 0});
  }
  return requests;
}

// Tones of 100 ms with a second of silence between, as in the Interim.
std::vector<ToneRequest> Interim(uint64_t from, int count) {
  std::vector<ToneRequest> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back({from + i * 1'100'000ull, 450});
    requests.push_back({from + i * 1'100'000ull + 100'000, 0});
  }
  return requests;
}

std::vector<ToneRequest> Join(std::vector<ToneRequest> a, const std::vector<ToneRequest>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TonePlayer, EveryToneHeardWholeAndInOrderWhateverTheScheduleBrings) {
  constexpr uint64_t kOpened = 1'000'000;
  // A new PulseAudio stream: five blocks asked for at once as it opens, then
  // nothing until the server starts playing it 950 ms later, then requests
  // at its pace (as measured).
  SimulatedServer starting;
  starting.moved = [](int) { return 950'000.0 - 5 * kBlockMicros; };
  starting.when = [](int k, double played) { return k < 5 ? kOpened : played; };
  // The same stream when the server takes two seconds to start.
  SimulatedServer slow_start = starting;
  slow_start.moved = [](int) { return 1'880'000.0 - 5 * kBlockMicros; };
  // The server stopped for 200 ms 20 s in: no request meanwhile, then the
  // stream plays 150 ms later against its frames than before.
  SimulatedServer stalled;
  const int stall_block = static_cast<int>(20e6 / kBlockMicros);
  stalled.moved = [=](int k) { return k >= stall_block ? 150'000.0 : 0.0; };
  // The program's thread up to 30 ms behind its schedule, in a pattern.
  SimulatedServer behind;
  behind.lag = [](size_t i) { return (i * 7919 % 31) * 1000.0; };
  behind.when = [](int k, double t) { return t + (k * 7919 % 16) * 1000.0; };
  // Once, 90 ms behind: the tone's start finds its frame rendered.
  SimulatedServer far_behind;
  far_behind.lag = [](size_t i) { return i == 10 ? 90'000.0 : 0.0; };

  const uint64_t late_beeps = kOpened + 19'000'000;
  const Schedule schedules[] = {
      // Rendered before the stream plays: the first beep goes at the first
      // free frame, and the clock settles before the last one.
      {"early beeps", kLatency, starting, EarlyBeeps(kOpened), 3, true},
      {"early beeps, slow start", kLatency, slow_start, EarlyBeeps(kOpened), 3, true},
      {"early beeps then a cycle", kLatency, starting,
       Join(EarlyBeeps(kOpened), CloseTones(kOpened + 4'000'000, 61)), 3, true},
      // The stall moves the tones once itself, wherever it comes; the
      // player follows the stream once, at a silence.
      {"stall in a cycle", kLatency, stalled,
       Join(Beeps(late_beeps, 30), Interim(late_beeps + 7'500'000, 3)), 1, false, 1},
      {"stall in close tones", kLatency, stalled,
       Join(Join(CloseTones(late_beeps, 61), Beeps(late_beeps + 3'100'000, 20)),
            Interim(late_beeps + 8'000'000, 3)),
       1, false, 1},
      // The desktop's latency leaves room for a thread 30 ms behind.
      {"program thread behind", 55'000, behind, Beeps(late_beeps - 15'000'000, 40), 0, false},
      {"an edge too late", kLatency, far_behind, Beeps(late_beeps - 15'000'000, 12), 2, true},
  };
  for (const Schedule& c : schedules) {
    SimulatedServer server = c.server;
    TonePlayer player(kRate, c.latency);
    const auto played =
        server.Run(player, c.requests, kOpened, c.requests.back().at_micros + 1'000'000);
    const auto heard = Heard(played);
    // The tones asked for, each from its start to the next edge.
    std::vector<ToneRequest> starts;
    std::vector<double> lengths;
    for (size_t i = 0; i < c.requests.size(); ++i) {
      if (c.requests[i].hz == 0) continue;
      starts.push_back(c.requests[i]);
      lengths.push_back(double(c.requests[i + 1].at_micros - c.requests[i].at_micros));
    }
    ASSERT_EQ(heard.size(), starts.size()) << c.name;
    size_t moves = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i].length, lengths[i], 100) << c.name << " tone " << i;
      if (i == 0) continue;
      const double asked = double(starts[i].at_micros - starts[i - 1].at_micros);
      const double spacing = heard[i].onset - heard[i - 1].onset;
      if (std::fabs(spacing - asked) <= 250) continue;
      // The timeline moved here: only at a silence, which it never used up.
      ++moves;
      const double silence = asked - lengths[i - 1];
      EXPECT_GT(silence, 0) << c.name << " tone " << i;
      EXPECT_GE(spacing - heard[i - 1].length, std::min(silence * kSilenceKeptShare, kSilenceKeptMicros) - 250)
          << c.name << " tone " << i;
    }
    EXPECT_LE(moves, c.most_shifts + c.device_moves) << c.name;
    EXPECT_LE(player.shift_count, c.most_shifts) << c.name;
    if (!c.late_allowed) {
      EXPECT_EQ(player.late_edges, 0u) << c.name;
    }
  }
}

// A stream that moved by less than a silence of the beeps (a server stopped
// for a moment) is followed at the first silence that takes the move with a
// share of it left: the beeps are back at their latency within the same
// run of beeps, not at the next long silence.
TEST(TonePlayer, AMovedStreamIsFollowedWithinTheBeeps) {
  constexpr uint64_t kOpened = 1'000'000;
  SimulatedServer stalled;
  const int stall_block = static_cast<int>(20e6 / kBlockMicros);
  stalled.moved = [=](int k) { return k >= stall_block ? 115'000.0 : 0.0; };
  TonePlayer player(kRate, kLatency);
  const std::vector<ToneRequest> requests = Beeps(kOpened + 19'000'000, 40);
  const auto heard = Heard(stalled.Run(player, requests, kOpened, requests.back().at_micros + 1e6));
  ASSERT_EQ(heard.size(), 40u);
  const double before = heard[0].onset - double(requests[0].at_micros);
  const double last = heard[39].onset - double(requests[78].at_micros);
  EXPECT_NEAR(last, before, 250);
  EXPECT_EQ(player.shift_count, 1u);
}

// The stream plays earlier or later against its frames from 20 s on, and
// the clock's line moves with it. A move smaller than kFollowAtOnceMicros,
// as small as a busy machine moves the line, is followed in steps too small
// to hear, and the beeps are back on the line within seconds; a larger one
// is followed at once, at the first silence.
TEST(TonePlayer, ALittleMoveOfTheLineIsFollowedInStepsAndALargeOneAtOnce) {
  struct Case {
    const char* name;
    double moved_micros;
    bool at_once;
  };
  const Case cases[] = {
      {"2 ms earlier", -2'000, false},
      {"3.5 ms earlier", -3'500, false},
      {"6 ms earlier", -6'000, true},
      {"30 ms later", 30'000, true},
  };
  constexpr uint64_t kOpened = 1'000'000;
  for (const Case& c : cases) {
    SimulatedServer server;
    const int move_block = static_cast<int>(20e6 / kBlockMicros);
    server.moved = [&](int k) { return k >= move_block ? c.moved_micros : 0.0; };
    TonePlayer player(kRate, kLatency);
    const std::vector<ToneRequest> requests = Beeps(kOpened + 19'000'000, 48);
    const auto played =
        server.Run(player, requests, kOpened, requests.back().at_micros + 1'000'000);
    const auto heard = Heard(played);
    ASSERT_EQ(heard.size(), 48u) << c.name;
    // The stream's own move changes one spacing; a return at once, another.
    size_t moves = 0;
    for (size_t i = 1; i < heard.size(); ++i) {
      moves += std::fabs(heard[i].onset - heard[i - 1].onset - 245'000) > 250;
    }
    EXPECT_EQ(moves, c.at_once ? 2u : 1u) << c.name;
    EXPECT_EQ(player.shift_count, c.at_once ? 1u : 0u) << c.name;
    const double on_line =
        SampleClockFrame(player.clock, double(requests[94].at_micros + kLatency));
    const double last = HalfLevelRuns(played.frames).back().first;
    EXPECT_NEAR((last - on_line) * 1e6 / kRate, 0, 250) << c.name;
  }
}

// A start posted after the block holding its frame was asked for goes at
// the first free frame, a few milliseconds late. It alone moves: the next
// beep is back on time at once, not a step at a time.
TEST(TonePlayer, ABeepThatWentALittleLateIsTheOnlyOneMoved) {
  constexpr uint64_t kOpened = 1'000'000;
  // Beep 10 is due 2 ms before a block starts, and its start is posted after
  // the block before was asked for.
  const int block = static_cast<int>(22e6 / kBlockMicros);
  const auto first =
      static_cast<uint64_t>(kOpened + block * kBlockMicros - 10 * 245'000.0 - kLatency - 2'000);
  SimulatedServer server;
  server.lag = [](size_t i) { return i == 20 ? 40'000.0 : 0.0; };
  TonePlayer player(kRate, kLatency);
  const std::vector<ToneRequest> requests = Beeps(first, 20);
  const auto heard =
      Heard(server.Run(player, requests, kOpened, requests.back().at_micros + 1'000'000));
  ASSERT_EQ(heard.size(), 20u);
  EXPECT_EQ(player.late_edges, 1u);
  EXPECT_NEAR(heard[10].onset - heard[9].onset, 245'000 + 2'000 + kToneRampMicros / 2, 250);
  EXPECT_NEAR(heard[10].length, 50'000, 100);
  for (size_t i = 11; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].onset - heard[9].onset, (i - 9) * 245'000.0, 250) << i;
  }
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
  // Five blocks skipped, then requests at the device's pace again: the old
  // line counted other frames, and a new one comes once they have settled.
  for (int k = 100; k < 150; ++k) {
    SampleClockRequest(c, static_cast<uint64_t>(1e6 + k * kBlockMicros), (k + 5) * kBlock, kBlock);
    if (k == 100) {
      EXPECT_FALSE(c.has_line);
    }
  }
  EXPECT_EQ(c.relocks, 1u);
  EXPECT_NEAR(SampleClockFrame(c, 1e6 + 149 * kBlockMicros), 154.0 * kBlock, 1);
}

TEST(SampleClock, LearnsNothingFromTheBurstThatStartsAStream) {
  // Five blocks at once as the stream opens, nothing for 950 ms, then the
  // server's pace: the line comes from the pace alone, a quarter of a second
  // into it, and never relocks.
  SampleClock c = MakeSampleClock(kRate);
  const double opened = 1e6, playing = opened + 950'000;
  for (int k = 0; k < 200; ++k) {
    const double at = k < 5 ? opened : playing + (k - 5) * kBlockMicros;
    SampleClockRequest(c, static_cast<uint64_t>(at), int64_t{k} * kBlock, kBlock);
    if (at < playing + kSettleMicros) {
      EXPECT_FALSE(c.has_line) << k;
    }
  }
  EXPECT_TRUE(c.has_line);
  EXPECT_EQ(c.relocks, 0u);
  EXPECT_NEAR(c.settled_at, playing + kSettleMicros, kBlockMicros + 1);
  EXPECT_NEAR(SampleClockFrame(c, playing), 5.0 * kBlock, 1);
}

TEST(SampleClock, KeepsItsLineAcrossAStallUntilTheNewOneHasASecond) {
  // 20 s at pace, a stall of 200 ms, then the stream 150 ms later against
  // its frames: the old line maps until the seconds late by the same amount
  // say the stream moved and a whole second of the new pace is behind the
  // clock, then the new one does.
  SampleClock c = MakeSampleClock(kRate);
  const int stall = static_cast<int>(20e6 / kBlockMicros);
  double moved_at = 0;
  for (int k = 0; k < stall + 300; ++k) {
    const double at = 1e6 + k * kBlockMicros + (k >= stall ? 150'000 : 0);
    SampleClockRequest(c, static_cast<uint64_t>(at), int64_t{k} * kBlock, kBlock);
    if (k < 100) continue;
    // The old line, or the new one: never anything between.
    const double on_old = SampleClockFrame(c, 1e6 + k * kBlockMicros) - double(k) * kBlock;
    const double on_new =
        SampleClockFrame(c, 1e6 + k * kBlockMicros + 150'000) - double(k) * kBlock;
    if (moved_at == 0 && std::fabs(on_old) < 2) continue;
    EXPECT_LT(std::fabs(on_new), 2) << k;
    if (moved_at == 0) moved_at = at;
  }
  EXPECT_EQ(c.relocks, 1u);
  const double after_stall = 1e6 + 20e6 + 150'000;
  EXPECT_GT(moved_at, after_stall + (kMovedSeconds - 1) * kSegmentMicros + kSegmentMicros);
  EXPECT_LT(moved_at, after_stall + (kMovedSeconds + 3) * kSegmentMicros + kSettleMicros);
  const int k = stall + 299;
  EXPECT_NEAR(SampleClockFrame(c, 1e6 + k * kBlockMicros + 150'000), double(k) * kBlock, 2);
}

// A busy machine: for whole seconds at a time every request comes late, by
// a different amount each second, then at pace again: by up to 175 ms, or by
// a few milliseconds, as the line's own seconds may be. The stream has not
// moved, and the clock keeps its line throughout.
TEST(SampleClock, SecondsLateByDifferentAmountsAreNoMove) {
  const std::vector<double> profiles_ms[] = {
      {0, 40, 175, 90, 0, 120, 60, 175, 0, 0, 30, 150},
      {1.5, 3, 2.5, 3.5, 1, 3, 3.5, 2, 3, 2.5, 3.5, 3},
  };
  for (const auto& lateness_ms : profiles_ms) {
    SCOPED_TRACE(lateness_ms[1]);
    SampleClock c = MakeSampleClock(kRate);
    const int per_second = static_cast<int>(1e6 / kBlockMicros);
    const int busy_from = 20 * per_second;
    const int busy_seconds = static_cast<int>(lateness_ms.size());
    for (int k = 0; k < busy_from + busy_seconds * per_second; ++k) {
      const int second = k < busy_from ? -1 : (k - busy_from) / per_second;
      const double late = second < 0 ? 0 : lateness_ms[second] * 1000;
      const double at = 1e6 + k * kBlockMicros + late;
      SampleClockRequest(c, static_cast<uint64_t>(at), int64_t{k} * kBlock, kBlock);
      if (k > per_second * 2) {
        EXPECT_NEAR(SampleClockFrame(c, 1e6 + k * kBlockMicros), double(k) * kBlock, 2) << k;
      }
    }
    EXPECT_EQ(c.relocks, 0u);
  }
}

}  // namespace
}  // namespace kalmir
