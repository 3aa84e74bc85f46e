#include "platform/backends/web/context_clock/context_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kalmir {
namespace {

// A context whose frames run `ppm` fast against the page's clock and are
// rendered `burst` micros of them at a time, as the device asks; the page
// sees the frames rendered by the moment it looks. True origin: where frame
// 0 lies, on the page's clock, were the frames played at the device's rate.
struct Context {
  double ppm = 0;
  double burst = 10'667;  // 512 frames at 48 kHz
  double moved_at = 1e18, moved_by = 0;  // the stream stalls once
  double slide_from = 1e18, slide_by = 0;  // then loses time a second at a time, for ten
  double start_burst = 0;  // renders this far further ahead as it starts, caught up in 0.2 s
  double busy_from = 1e18, busy_until = 0, busy_by = 0;  // every look that late meanwhile

  double Origin(double page) const {
    const double seconds_slid = std::clamp(std::floor((page - slide_from) / 1e6) + 1, 0.0, 10.0);
    return -ppm * 1e-6 * page + (page >= moved_at ? moved_by : 0) + slide_by * seconds_slid / 10;
  }
  // currentTime in micros: whole bursts, rendered a burst ahead of play.
  double Seen(double page) const {
    const double played = page - Origin(page);
    const double ahead = page < 200'000 ? start_burst * (1 - page / 200'000) : 0;
    return (std::floor((played + ahead) / burst) + 1) * burst;
  }
};

// The page's looks, in time order up to `until`: at animation frames and at
// the ends of the program's waits, each a little late, by up to 4 ms, in a
// pattern.
std::vector<double> Looks(double until) {
  std::vector<double> looks;
  for (int n = 1;; ++n) {
    const double late = (n * 7919 % 17) * 250.0;
    const double frame = n * 16'667.0 + late, wait = n * 20'000.0 + late;
    if (frame >= until) break;
    looks.push_back(frame);
    if (wait < until) looks.push_back(wait);
  }
  std::sort(looks.begin(), looks.end());
  return looks;
}

TEST(ContextClock, FollowsTheDevicesRateThroughTheScatterOfTheLooks) {
  const struct {
    const char* name;
    double ppm;
    double burst;
  } cases[] = {
      {"device on the page's clock", 0, 10'667},
      {"device fast, as when the machine is busy", 220, 10'667},
      {"device slow, bursts of 1024 frames", -150, 21'333},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Context ctx{.ppm = k.ppm, .burst = k.burst};
    ContextClock clock;
    double worst = 0;
    double offset = NAN;
    for (const double t : Looks(60e6)) {
      LookAtContext(clock, t, ctx.Seen(t));
      // From twenty seconds on, the line is where the origin is, give or
      // take a steady offset (a part of a burst, the same for every edge).
      if (t > 20e6) {
        ASSERT_TRUE(clock.has_line);
        if (std::isnan(offset)) offset = ContextOrigin(clock, t) - ctx.Origin(t);
        worst = std::max(worst, std::fabs(ContextOrigin(clock, t) - ctx.Origin(t) - offset));
      }
    }
    // Within a millisecond over forty seconds: the tones, placed on the
    // line, keep their latency within it. Ignoring the device's rate (a line
    // with no slope) would leave them 6 to 9 ms off by the end.
    EXPECT_LT(worst, 1'000) << "the line moved against the origin by " << worst << " us";
    EXPECT_NEAR(-clock.slope * 1e6, k.ppm, 30);
    EXPECT_EQ(clock.restarts, 0u);
  }
}

TEST(ContextClock, TheBurstThatStartsAContextIsNoOrigin) {
  const Context ctx{.start_burst = 40'000};
  ContextClock clock;
  for (const double t : Looks(1e6)) LookAtContext(clock, t, ctx.Seen(t));
  // Before the line: the earliest look since the burst, at most a render
  // block before the origin.
  EXPECT_FALSE(clock.has_line);
  EXPECT_NEAR(ContextOrigin(clock, 1e6), ctx.Origin(1e6) - ctx.burst / 2, ctx.burst / 2 + 500);
}

TEST(ContextClock, TheOutputLatencyIsWhenTheContextSaysItsFramesAreHeard) {
  // The context says each frame is heard 45 ms after it is played on the
  // line, its timestamps scattered by up to 6 ms, and each said a few times.
  const Context ctx{.ppm = 200};
  ContextClock clock;
  int n = 0;
  for (const double t : Looks(4e6)) {
    LookAtContext(clock, t, ctx.Seen(t));
    if (clock.heard_kept == 0) {
      EXPECT_EQ(ContextOutputMicros(clock, t), 0);
    }
    const double said = std::floor(t / 10'000) * 10'000;  // a new timestamp every 10 ms
    HearContext(clock, said - ctx.Origin(said), said + 45'000 + (++n / 3 * 7919 % 13) * 500.0);
  }
  // The line stands up to a render block before the origin (the looks see
  // whole blocks), so the output latency from it is up to a block more.
  EXPECT_NEAR(ContextOutputMicros(clock, 4e6), 45'000 + 3'000 + ctx.burst / 2, ctx.burst / 2 + 1'500);
}

TEST(ContextClock, AStreamThatMovedStartsTheLineAfresh) {
  // The device stalled (every look then late for good), or the stream was
  // moved earlier, or the device lost time a little at a time, as
  // Chromium's does now and then: the line follows a move of 10 ms or more
  // within a second and a half, a smaller one within three seconds of the
  // last move, and keeps the device's rate.
  const struct {
    const char* name;
    Context ctx;
    double followed_at;
  } cases[] = {
      {"stalled 120 ms", {.ppm = 100, .moved_at = 30e6, .moved_by = 120'000}, 31.5e6},
      {"stalled 53 ms", {.ppm = 250, .moved_at = 30e6, .moved_by = 53'000}, 31.5e6},
      {"moved 30 ms earlier", {.ppm = 100, .moved_at = 30e6, .moved_by = -30'000}, 31.5e6},
      {"stalled 36 ms halfway through a half second", {.ppm = 250, .moved_at = 30.27e6, .moved_by = 36'000}, 32.3e6},
      {"stalled 8 ms", {.ppm = 100, .moved_at = 30e6, .moved_by = 8'000}, 33e6},
      {"lost 150 ms over ten seconds", {.ppm = 250, .slide_from = 30e6, .slide_by = 150'000}, 43e6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ContextClock clock;
    double before = NAN;
    for (const double t : Looks(k.followed_at + 20e6)) {
      LookAtContext(clock, t, k.ctx.Seen(t));
      // The line stands a steady part of a render block before the origin.
      if (t < 30e6) before = ContextOrigin(clock, t) - k.ctx.Origin(t);
      if (t >= k.followed_at) {
        ASSERT_GE(clock.restarts, 1u);
        // The parts that start it afresh scatter more than the two-second
        // points that take over from them.
        const double within = t < k.followed_at + 2e6 ? 2'500 : 1'500;
        ASSERT_NEAR(ContextOrigin(clock, t) - k.ctx.Origin(t), before, within) << "at " << t;
      }
    }
    EXPECT_NEAR(-clock.slope * 1e6, k.ctx.ppm, 30);
  }
}

}  // namespace
}  // namespace kalmir
