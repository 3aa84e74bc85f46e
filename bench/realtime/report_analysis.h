// The real-time benchmark's measures, taken from the logs (report_logs.h):
// which pictures reached the screen and how late, how soon a key showed, the
// tones found in the recording against those asked for, and the CPU used.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/playback/tone_synth.h"
#include "report_logs.h"

namespace realtime_report {

constexpr double kRate = kalmir::kSampleRate;
// The program's square wave, as 16-bit samples at 48 kHz.
constexpr double kAmplitude = kalmir::kToneAmplitude * 32767;
constexpr int kRamp = static_cast<int>(kalmir::kToneRampMicros * kRate / 1e6);  // 72 frames

// The value below which a share p (0 to 1) of v lies: p 0 gives the least,
// p 1 the greatest. NAN when v is empty.
double Percentile(std::vector<double> v, double p);

// The least, greatest and mean of the values added.
struct Range {
  double min = INFINITY, max = -INFINITY, sum = 0;
  int n = 0;
  void Add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
    ++n;
  }
  double mean() const { return n ? sum / n : NAN; }
};

// The stretches of the session the checks look at, found from the tones: cycle 1
// of Stage 1 is the first 61 tones of 1100 Hz down, cycle 2 the next 61, and the
// Interim's tones are its 450 Hz ones. Each is 0 when the timeline is too short.
struct StageWindows {
  uint64_t cycle1_start, cycle1_end;
  uint64_t cycle2_start, cycle2_end;
  uint64_t interim_end;  // the stop of the last 450 Hz tone
};
StageWindows FindStageWindows(const std::vector<ToneAsked>& asked);

// What became of the pictures that lasted a refresh or more.
struct PictureFindings {
  int cycle1_expected = 0, cycle1_seen = 0;  // the word pictures of Stage 1 cycle 1
  // The REMEMBER zooms: pictures of 40 to 80 ms well after the Interim.
  int zoom_expected = 0, zoom_seen = 0;
  int all_expected = 0, all_seen = 0;
  std::vector<double> latency_ms;  // per picture seen: first sample showing it less its stamp
  std::vector<std::pair<uint64_t, uint64_t>> zoom_windows;  // each zoom picture's [stamp, next)
};
PictureFindings CheckPictures(const Timeline& timeline, const std::vector<Sample>& samples,
                              const StageWindows& windows);

// From each letter pressed to the first change of the screen after it, in ms.
std::vector<double> KeyLatencies(const ProbeLog& probe);

// The sink's clock against the monotonic one: frame f played at
// anchor + f * frame_micros.
struct SinkClock {
  double anchor = 0;
  double frame_micros = 1e6 / kRate;
};
// Fits the lower edge of (read time - frames / rate) over windows of two
// seconds with a line.
SinkClock FitSinkClock(const std::vector<Reading>& timing);

// A tone found in the recording.
struct Heard {
  double start, stop;  // frames
  double hz;           // 0 when too short to tell
};
// The tones in the recording, by their edges, found from the level of the
// square wave.
std::vector<Heard> FindTones(const std::vector<int16_t>& x);
// The same with tones that follow one another without a frame between them
// joined, as Timeline::sounding joins the tones asked back to back: the wave
// runs on through such an edge, and where the finder splits it is chance.
std::vector<Heard> JoinBackToBack(std::vector<Heard> tones);
// The tones in a recording whose wave a player has filtered (a browser
// resamples and mixes it, so its flat parts ripple): runs at half the
// level or more, split where the level stays under half for a quarter of a
// millisecond. Tones back to back come as one run.
std::vector<Heard> FindTonesByLevel(const std::vector<int16_t>& x);

// A heard tone against the asked one it was matched with.
struct ToneMatch {
  double asked_at_s;       // since the first tone asked
  double latency_ms;       // from its stamp to when it was heard
  double length_error_ms;  // heard length less asked length
};

// The tones heard against those asked, matched in order, and the sound in
// the recording x outside every tone heard.
struct ToneFindings {
  size_t compared = 0;                                      // tones matched
  Range length_error, spacing_error, latency, pitch_error;  // ms, ms, ms, %
  int dropouts = 0;  // a hole in a tone splits it in two: more tones heard than asked
  int lost = 0;      // fewer tones heard than asked
  int length_off = 0,
      spacing_off = 0;  // tones more than 1 ms off their length, onsets off their spacing
  int stray = 0;        // frames of sound outside every tone heard
  std::vector<ToneMatch> matches;
};
// Lists each matched tone on stderr (its pitch asked, when, latency and
// length error) when REPORT_TONES is set in the environment.
void ListMatchesIfAsked(const ToneFindings& t, const std::vector<ToneAsked>& asked);

// Sound outside the tones is a frame above `quiet` (a filtered wave's
// silence carries the filter's noise).
ToneFindings CompareTones(const std::vector<int16_t>& x, const std::vector<Heard>& heard,
                          const std::vector<ToneAsked>& asked, const SinkClock& clock,
                          int quiet = 0);

// The program's use of the CPU, as shares of one core.
struct CpuFindings {
  double cycle2;  // over Stage 1 cycle 2; NAN when the cycle was not found
  double zoom;    // over the REMEMBER zoom pictures; NAN when none was found
  // Each thread's share of cycle 2 in percent, from its clock ticks, by name.
  std::vector<std::pair<std::string, double>> cycle2_by_thread;
};
CpuFindings MeasureCpu(const CpuLog& log, const StageWindows& windows,
                       const std::vector<std::pair<uint64_t, uint64_t>>& zoom_windows);

}  // namespace realtime_report
