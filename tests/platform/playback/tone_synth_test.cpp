#include "platform/playback/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tone_measure.h"

namespace kalmir {
namespace {

std::vector<float> Render(ToneSynth& synth, int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  RenderTone(synth, out);
  return out;
}

TEST(ToneSynth, EdgesSitAtTheMiddleOfTheirRamps) {
  for (int rate : {48000, 44100}) {
    ToneSynth synth(rate);
    PlaceToneEdge(synth, 1000, 1000);
    PlaceToneEdge(synth, 3400, 0);
    PlaceToneEdge(synth, 5000, 440);
    PlaceToneEdge(synth, 9000, 0);
    const std::vector<float> out = Render(synth, 12000);
    const auto tones = HalfLevelRuns(out);
    ASSERT_EQ(tones.size(), 2u) << rate;
    EXPECT_NEAR(tones[0].first, 1000, 1) << rate;
    EXPECT_NEAR(tones[0].second, 3400, 1) << rate;
    EXPECT_NEAR(tones[1].first, 5000, 1) << rate;
    EXPECT_NEAR(tones[1].second, 9000, 1) << rate;
    EXPECT_NEAR(Pitch(out, 1100, 3300, rate), 1000.0, 5.0) << rate;
    EXPECT_NEAR(Pitch(out, 5100, 8900, rate), 440.0, 2.2) << rate;
  }
}

TEST(ToneSynth, EdgesRampInsteadOfClicking) {
  ToneSynth synth(48000);
  EXPECT_EQ(synth.ramp_frames, 72);  // 1.5 ms at 48 kHz
  PlaceToneEdge(synth, 500, 440);
  PlaceToneEdge(synth, 5300, 0);
  const std::vector<float> out = Render(synth, 6000);
  // No frame jumps by more than one ramp step from silence or to silence.
  const double step = kToneAmplitude / synth.ramp_frames;
  EXPECT_EQ(out[500 - 36 - 1], 0.0f);
  EXPECT_LE(std::abs(out[500 - 36]), step * 1.01);
  EXPECT_LE(std::abs(out[5300 + 35]), step * 1.01);
  EXPECT_EQ(out[5300 + 36], 0.0f);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, kToneAmplitude, 0.02);
}

TEST(ToneSynth, AStopAndAStartCloserThanARampDipWithoutSilence) {
  // The tones of the first Stage 1 cycle follow one another within a
  // fraction of a millisecond: the level dips and the pitch changes.
  ToneSynth synth(48000);
  PlaceToneEdge(synth, 1000, 1100);
  PlaceToneEdge(synth, 3400, 0);
  PlaceToneEdge(synth, 3410, 1099);
  PlaceToneEdge(synth, 5800, 0);
  const std::vector<float> out = Render(synth, 7000);
  const auto runs = HalfLevelRuns(out);
  ASSERT_EQ(runs.size(), 1u);
  float lowest = 1;
  for (int i = 3380; i < 3430; ++i) {
    if (std::abs(out[i]) > 0.5 * kToneAmplitude) lowest = std::min(lowest, std::abs(out[i]));
  }
  EXPECT_LT(lowest, 0.9 * kToneAmplitude);
}

// The phases at each step of the wave (0 or 1, and 0.5) and the few doubles
// either side of it, where the sum that finds the distance from a step may
// round onto the step itself.
std::vector<double> PhasesAtTheSteps() {
  std::vector<double> phases;
  for (double step : {0.0, 0.5, 1.0}) {
    double below = step, above = step;
    for (int k = 0; k < 3; ++k) {
      if (below > 0) phases.push_back(below = std::nextafter(below, 0.0));
      if (above < 1) phases.push_back(above);
      above = std::nextafter(above, 1.0);
    }
  }
  return phases;
}

// However the phase stands against a step of the wave, and whatever moves
// at that frame (the pitch, as Stage 1's back-to-back tones change it with
// the phase carried over; the level, in a ramp), a frame on a step is
// halfway between the levels, no frame goes past the tone's amplitude, and
// the wave passes each step within two frames without a spike.
TEST(ToneSynth, AFrameOnAStepOfTheWaveIsHalfwayAndNeverPastTheAmplitude) {
  struct Case {
    const char* name;
    double gain_before;  // the level when the phase reaches the step
    uint16_t hz_before;  // 0: the pitch stays
    bool stop;           // a stop is placed on the step's frame
    bool start;          // a start is placed on it
  };
  const Case cases[] = {
      {"steady tone", 1, 0, false, false},
      {"back to back, pitch one lower", 1, 1, true, true},
      {"back to back, pitch a fifth lower", 1, 300, true, true},
      {"ramping down", 1, 0, true, false},
      {"ramping up after a dip", 0.5, 1, true, true},
  };
  const double amplitude = kToneAmplitude * (1 + 1e-6);  // float rounding
  for (const Case& c : cases) {
    // Stage 1's first cycle falls from 1100 Hz to 1040 Hz; above 12 kHz the
    // corrections of the two steps overlap.
    for (uint16_t hz : {1100, 1099, 1071, 1040, 440, 12345, 23000}) {
      for (double phase : PhasesAtTheSteps()) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", " << hz << " Hz, phase " << std::hexfloat << phase);
        ToneSynth synth(48000);
        synth.hz = hz + c.hz_before;
        synth.phase = phase;
        synth.gain = synth.gain_target = c.gain_before;
        if (c.stop) PlaceToneEdge(synth, synth.ramp_frames / 2, 0);
        if (c.start) PlaceToneEdge(synth, synth.ramp_frames / 2, hz);
        const std::vector<float> out = Render(synth, 400);
        EXPECT_NEAR(out[0], 0.0f, 1e-6);
        float peak = 0, widest = 0;
        for (size_t i = 0; i < out.size(); ++i) {
          peak = std::max(peak, std::abs(out[i]));
          if (i > 0) widest = std::max(widest, std::abs(out[i] - out[i - 1]));
        }
        EXPECT_LE(peak, amplitude);
        // A step of twice the amplitude spread over two frames moves a frame
        // by at most three quarters of it; a ramp or a pitch change adds a
        // little.
        EXPECT_LE(widest, 1.5 * kToneAmplitude * 1.02);
      }
    }
  }
}

TEST(ToneSynth, PitchesTheOutputCannotCarryAreSilent) {
  const auto sounds = [](uint16_t hz) {
    ToneSynth synth(48000);
    PlaceToneEdge(synth, 100, hz);
    PlaceToneEdge(synth, 2500, 0);
    const std::vector<float> out = Render(synth, 3000);
    return std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; });
  };
  for (uint16_t hz : {24000, 32768, 65535}) EXPECT_FALSE(sounds(hz)) << hz;
  EXPECT_TRUE(sounds(23000));  // just below half the rate there is still a tone
}

TEST(ToneSynth, AnEdgeForFramesAlreadyRenderedGoesAtTheFirstFreeFrame) {
  ToneSynth synth(48000);
  Render(synth, 2000);
  EXPECT_EQ(PlaceToneEdge(synth, 1000, 800), 1036);  // its ramp was due at frame 964
  EXPECT_EQ(PlaceToneEdge(synth, 4436, 0), 0);
  const auto runs = HalfLevelRuns(Render(synth, 4000));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(runs[0].first, 36, 1);  // at once, counted from frame 2000
  EXPECT_NEAR(runs[0].second, 2436, 1);
}

TEST(ToneSynth, AStopWithoutAToneIsHarmless) {
  ToneSynth synth(48000);
  PlaceToneEdge(synth, 100, 0);
  PlaceToneEdge(synth, 200, 0);
  EXPECT_TRUE(HalfLevelRuns(Render(synth, 1000)).empty());
}

}  // namespace
}  // namespace kalmir
