// Compares what reached the screen and the sound sink with the program's own
// timeline, and prints the real-time benchmark's table.
//
//   realtime_report TIMELINE_LOG CPU_LOG PROBE_LOG RECORDING.raw RECORDING.timing LABEL
//
// Pictures: every graphics picture that the timeline holds for at least one
// refresh must have been seen on the screen by the probe; its latency is the
// first sample showing it less its stamp. Keys: from the probe's key press to
// the first change of the screen after it. Tones: the recording's edges are
// found from the level of the square wave (its flat parts show the gain of
// the ramps exactly), then matched in order with the timeline's starts and
// stops. Exit status 0 when every target is met.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/playback/tone_synth.h"

namespace {

constexpr double kRate = kalmir::kSampleRate;
// The program's square wave, as 16-bit samples at 48 kHz.
constexpr double kAmplitude = kalmir::kToneAmplitude * 32767;
constexpr int kRamp = static_cast<int>(kalmir::kToneRampMicros * kRate / 1e6);  // 72 frames
constexpr double kRefreshMicros = 16667;

struct PictureLine {
  uint64_t stamp;
  uint64_t identity;
};
struct ToneAsked {
  uint64_t start, stop;
  int hz;
};
struct Sample {
  uint64_t at;
  uint64_t identity;
};
struct Heard {
  double start, stop;  // frames
  double hz;
};

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - (p > 0));
  return v[i];
}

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

// The gain of the wave at each frame where the wave is flat (no step of the
// square wave next to it), else NAN. Silence reads as 0.
std::vector<double> Gains(const std::vector<int16_t>& x) {
  std::vector<double> g(x.size(), NAN);
  for (size_t i = 1; i + 1 < x.size(); ++i) {
    if (x[i - 1] == 0 && x[i] == 0 && x[i + 1] == 0) {
      g[i] = 0;
      continue;
    }
    const bool same_sign = (x[i - 1] > 0) == (x[i] > 0) && (x[i] > 0) == (x[i + 1] > 0) &&
                           x[i - 1] != 0 && x[i] != 0 && x[i + 1] != 0;
    if (!same_sign) continue;
    // Flat: the level holds, or moves by one ramp step each way in a line.
    const double a = std::abs(x[i - 1]), b = std::abs(x[i]), c = std::abs(x[i + 1]);
    const double step = kAmplitude / kRamp;
    const bool holds = std::fabs(a - b) <= 2 && std::fabs(c - b) <= 2;
    const bool ramps = std::fabs((b - a) - (c - b)) <= 3 && std::fabs(std::fabs(b - a) - step) <= 4;
    if (holds || ramps) g[i] = b / kAmplitude;
  }
  return g;
}

// The tones in the recording, by their edges. An edge's ramp is centred on
// its frame: a start from silence is where the level passes half on its way
// up, a stop into silence where it passes half on its way down. A stop
// followed within a ramp by the next start shows as a dip of the level; the
// stop's ramp begins where the level leaves full, the start's where the dip
// turns, and each edge lies half a ramp after its ramp begins.
std::vector<Heard> FindTones(const std::vector<int16_t>& x) {
  const std::vector<double> g = Gains(x);
  std::vector<Heard> tones;
  auto pitch = [&](double from, double to) {
    int crossings = 0;
    double first = -1, last = -1;
    const auto begin = static_cast<size_t>(from) + kRamp;
    const auto end = static_cast<size_t>(std::max(0.0, to - kRamp));
    for (size_t k = begin; k + 1 < end && k + 1 < x.size(); ++k) {
      if (x[k] < 0 && x[k + 1] >= 0) {
        const double at = k + double(-x[k]) / (double(x[k + 1]) - x[k]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    return crossings >= 2 ? (crossings - 1) * kRate / (last - first) : 0.0;
  };
  const double full = 1 - 0.5 / kRamp;
  const size_t n = g.size();
  bool sounding = false;
  double start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(g[i])) continue;
    if (!sounding) {
      if (g[i] >= 0.5) {
        sounding = true;
        start = static_cast<double>(i) + 1;
        while (i + 1 < n && (std::isnan(g[i + 1]) || g[i + 1] < full)) ++i;
      }
      continue;
    }
    if (g[i] >= full) continue;
    // The level leaves full: follow it down to silence or to the turn of a dip.
    const size_t fall = i;
    size_t bottom = i, k = i + 1;
    double lowest = g[i];
    for (; k < n; ++k) {
      if (std::isnan(g[k])) continue;
      if (g[k] < lowest) {
        lowest = g[k];
        bottom = k;
      }
      if (g[k] == 0 || g[k] > lowest + 0.5 / kRamp) break;
    }
    if (k >= n || g[k] == 0) {
      size_t last_loud = k >= n ? n - 1 : k;
      while (last_loud > fall && (std::isnan(g[last_loud]) || g[last_loud] < 0.5)) --last_loud;
      tones.push_back({start, static_cast<double>(last_loud) + 1, pitch(start, double(last_loud))});
      sounding = false;
      i = k;
      continue;
    }
    const double stop = static_cast<double>(fall) + kRamp / 2;
    tones.push_back({start, stop, pitch(start, stop)});
    start = static_cast<double>(bottom) + 1 + kRamp / 2;
    // The next tone's ramp rises back to full.
    i = k;
    while (i + 1 < n && (std::isnan(g[i + 1]) || g[i + 1] < full)) ++i;
  }
  if (sounding) tones.push_back({start, double(n), pitch(start, double(n))});
  return tones;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: realtime_report TIMELINE_LOG CPU_LOG PROBE_LOG RECORDING.raw "
                 "RECORDING.timing LABEL\n");
    return 2;
  }
  const std::string label = argv[6];

  // --- The timeline ---
  std::vector<PictureLine> pictures;
  std::vector<ToneAsked> asked;
  uint64_t refresh = kRefreshMicros, picture_latency = 0;
  std::string audio_line;
  for (const std::string& line : Lines(argv[1])) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "picture") {
      PictureLine p{};
      in >> p.stamp >> std::hex >> p.identity;
      pictures.push_back(p);
    } else if (kind == "tone") {
      uint64_t at;
      int hz;
      in >> at >> hz;
      // A start or a stop ends the tone that sounds.
      if (!asked.empty() && asked.back().stop == 0) asked.back().stop = at;
      if (hz != 0) asked.push_back({at, 0, hz});
    } else if (kind == "opened") {
      std::string name;
      in >> name >> refresh >> name >> picture_latency;
    } else if (kind == "audio") {
      audio_line = line;
    }
  }
  // Only what the speaker can sound is heard.
  std::erase_if(asked, [](const ToneAsked& t) { return t.hz <= 18 || t.hz >= 24000; });

  // --- What the probe saw ---
  std::vector<Sample> samples;
  std::vector<std::pair<uint64_t, std::string>> keys;
  for (const std::string& line : Lines(argv[3])) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "sample") {
      Sample s{};
      in >> s.at >> std::hex >> s.identity;
      samples.push_back(s);
    } else if (kind == "key") {
      uint64_t at;
      std::string name;
      in >> at >> name;
      keys.push_back({at, name});
    }
  }

  // --- CPU and memory ---
  std::vector<std::pair<uint64_t, uint64_t>> cpu;
  std::map<std::string, std::vector<std::pair<uint64_t, uint64_t>>> threads;
  long peak_kib = 0;
  for (const std::string& line : Lines(argv[2])) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "cpu") {
      uint64_t at, used;
      in >> at >> used;
      cpu.push_back({at, used});
    } else if (kind == "peak_kib") {
      in >> peak_kib;
    } else if (kind == "thread") {
      uint64_t at, ticks;
      std::string name;
      in >> at >> name >> ticks;
      threads[name].push_back({at, ticks});
    }
  }
  auto cpu_at = [&](uint64_t t) {
    for (size_t i = 1; i < cpu.size(); ++i) {
      if (cpu[i].first >= t) {
        const double f = double(t - cpu[i - 1].first) / double(cpu[i].first - cpu[i - 1].first);
        return cpu[i - 1].second + f * double(cpu[i].second - cpu[i - 1].second);
      }
    }
    return cpu.empty() ? 0.0 : double(cpu.back().second);
  };
  auto cpu_share = [&](uint64_t from, uint64_t to) {
    return to > from ? (cpu_at(to) - cpu_at(from)) / double(to - from) : NAN;
  };

  bool ok = true;
  std::printf("### %s\n\n", label.c_str());
  std::printf("| What | Measured | Target | |\n|---|---|---|---|\n");
  auto row = [&](const char* what, const std::string& measured, const char* target, bool met) {
    std::printf("| %s | %s | %s | %s |\n", what, measured.c_str(), target, met ? "met" : "MISSED");
    ok &= met;
  };
  char buffer[256];

  // --- Pictures ---
  // The stage windows, from the tones: cycle 1 is the first 61 tones of
  // 1100 Hz down, cycle 2 the next 61; the zoom pictures are the pictures of
  // 40 to 80 ms after the Interim's tones.
  const uint64_t cycle1_start = asked.size() > 61 ? asked[0].start : 0;
  const uint64_t cycle1_end = asked.size() > 61 ? asked[60].stop : 0;
  const uint64_t cycle2_start = asked.size() > 122 ? asked[61].start : 0;
  const uint64_t cycle2_end = asked.size() > 122 ? asked[121].stop : 0;
  uint64_t interim_end = 0;
  for (const ToneAsked& t : asked) {
    if (t.hz == 450) interim_end = t.stop;
  }
  int cycle1_expected = 0, cycle1_seen = 0, zoom_expected = 0, zoom_seen = 0, all_expected = 0,
      all_seen = 0;
  std::vector<double> picture_latency_ms;
  std::vector<std::pair<uint64_t, uint64_t>> zoom_windows;
  size_t from = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const uint64_t stamp = pictures[i].stamp;
    const uint64_t next = i + 1 < pictures.size() ? pictures[i + 1].stamp : UINT64_MAX / 2;
    const uint64_t lasts = next - stamp;
    if (lasts < refresh) continue;
    while (from < samples.size() && samples[from].at < stamp) ++from;
    bool seen = false;
    for (size_t k = from; k < samples.size() && samples[k].at < next + 1'000'000; ++k) {
      if (samples[k].identity == pictures[i].identity) {
        seen = true;
        picture_latency_ms.push_back((samples[k].at - stamp) / 1000.0);
        break;
      }
    }
    ++all_expected;
    all_seen += seen;
    if (stamp >= cycle1_start && stamp < cycle1_end) {
      ++cycle1_expected;
      cycle1_seen += seen;
    }
    if (interim_end != 0 && stamp > interim_end + 21'000'000 && lasts >= 40'000 &&
        lasts <= 80'000) {
      ++zoom_expected;
      zoom_seen += seen;
      zoom_windows.push_back({stamp, next});
    }
  }
  std::snprintf(buffer, sizeof buffer, "%d of %d", cycle1_seen, cycle1_expected);
  row("Word pictures of Stage 1 cycle 1 seen", buffer, "all 61",
      cycle1_expected == 61 && cycle1_seen == 61);
  std::snprintf(buffer, sizeof buffer, "%d of %d", zoom_seen, zoom_expected);
  row("REMEMBER sizes seen (two zooms)", buffer, "all 20", zoom_expected == 20 && zoom_seen == 20);
  std::snprintf(buffer, sizeof buffer, "%d of %d", all_seen, all_expected);
  row("Every picture lasting a refresh or more, seen", buffer, "all", all_seen == all_expected);

  // --- Keys ---
  std::vector<double> key_ms;
  size_t s = 0;
  for (const auto& [at, name] : keys) {
    if (name.size() != 1) continue;  // letters only: Enter leaves the text screen
    while (s < samples.size() && samples[s].at <= at) ++s;
    if (s < samples.size()) key_ms.push_back((samples[s].at - at) / 1000.0);
  }
  std::snprintf(
      buffer, sizeof buffer, "median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (%zu keys)",
      Percentile(key_ms, 0.5), Percentile(key_ms, 0.99), Percentile(key_ms, 1.0), key_ms.size());
  row("Key to screen in text mode", buffer, "99th percentile 50 ms or less",
      !key_ms.empty() && Percentile(key_ms, 0.99) <= 50);

  // --- Tones ---
  std::vector<int16_t> x;
  {
    std::ifstream in(argv[4], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    x.resize(bytes.size() / 2);
    std::memcpy(x.data(), bytes.data(), x.size() * 2);
  }
  // The sink's clock: the lower edge of (read time - frames / rate) over
  // windows of two seconds, fitted with a line, gives when frame 0 played
  // and how fast the sink runs against the monotonic clock.
  double anchor = 0, frame_micros = 1e6 / kRate;
  char sink_clock[128] = "";
  {
    std::ifstream in(argv[5]);
    std::vector<std::pair<double, double>> edge;  // (frames, earliest start of frame 0)
    uint64_t at, frames, window = 0;
    double best = INFINITY, best_frames = 0;
    while (in >> at >> frames) {
      const double start = double(at) - double(frames) * 1e6 / kRate;
      if (at / 2'000'000 != window && best < INFINITY) {
        edge.push_back({best_frames, best});
        best = INFINITY;
      }
      window = at / 2'000'000;
      if (start < best) {
        best = start;
        best_frames = double(frames);
      }
    }
    if (best < INFINITY) edge.push_back({best_frames, best});
    if (edge.size() >= 2) {
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (const auto& [fx, y] : edge) {
        sx += fx;
        sy += y;
        sxx += fx * fx;
        sxy += fx * y;
      }
      const double m = double(edge.size());
      const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
      anchor = (sy - slope * sx) / m;
      frame_micros = 1e6 / kRate + slope;
      // The fit runs through the middle of the lower edge; the edge itself is
      // the earliest a frame was read.
      double lowest = 0;
      for (const auto& [fx, y] : edge) lowest = std::min(lowest, y - (anchor + slope * fx));
      anchor += lowest;
    } else if (!edge.empty()) {
      anchor = edge.front().second;
    }
    std::snprintf(sink_clock, sizeof sink_clock,
                  "sink clock: runs %+.1f ppm fast against the monotonic clock",
                  -(frame_micros * kRate / 1e6 - 1) * 1e6);
  }
  const std::vector<Heard> heard = FindTones(x);
  std::snprintf(buffer, sizeof buffer, "%zu heard, %zu asked", heard.size(), asked.size());
  row("Tones", buffer, "every one", heard.size() == asked.size());
  const size_t n = std::min(heard.size(), asked.size());
  Range length_error, spacing_error, latency, pitch_error;
  // A hole in a tone splits it in two: more tones heard than asked.
  const int dropouts = std::max(0, static_cast<int>(heard.size()) - static_cast<int>(asked.size()));
  for (size_t i = 0; i < n; ++i) {
    const double heard_len = (heard[i].stop - heard[i].start) * frame_micros;
    length_error.Add((heard_len - double(asked[i].stop - asked[i].start)) / 1000.0);
    if (i > 0) {
      const double heard_gap = (heard[i].start - heard[i - 1].start) * frame_micros;
      spacing_error.Add((heard_gap - double(asked[i].start - asked[i - 1].start)) / 1000.0);
    }
    latency.Add((anchor + heard[i].start * frame_micros - double(asked[i].start)) / 1000.0);
    if (std::getenv("REPORT_TONES"))
      std::fprintf(stderr, "tone %zu hz %d asked_at %.3f s latency %.3f ms length %+.3f ms\n", i,
                   asked[i].hz, (asked[i].start - asked[0].start) / 1e6,
                   (anchor + heard[i].start * frame_micros - double(asked[i].start)) / 1000.0,
                   heard_len / 1000.0 - double(asked[i].stop - asked[i].start) / 1000.0);
    if (heard[i].hz > 0)
      pitch_error.Add(100.0 * std::fabs(heard[i].hz - asked[i].hz) / asked[i].hz);
  }
  std::snprintf(buffer, sizeof buffer, "%+.3f to %+.3f ms", length_error.min, length_error.max);
  row("Tone length against the program's", buffer, "within 1 ms",
      n > 0 && length_error.min >= -1 && length_error.max <= 1);
  std::snprintf(buffer, sizeof buffer, "%+.3f to %+.3f ms", spacing_error.min, spacing_error.max);
  row("Onset spacing against the program's", buffer, "within 1 ms",
      n > 1 && spacing_error.min >= -1 && spacing_error.max <= 1);
  std::snprintf(buffer, sizeof buffer, "worst %.3f%%", pitch_error.max);
  row("Pitch", buffer, "within 0.5%", n > 0 && pitch_error.max <= 0.5);
  // Outside the tones the recording is silence: no click, no stray sound,
  // and it ends silent.
  int stray = 0;
  size_t t = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    while (t < heard.size() && heard[t].stop + kRamp < i) ++t;
    const bool inside =
        t < heard.size() && i + kRamp >= heard[t].start && i <= heard[t].stop + kRamp;
    if (!inside && x[i] != 0) ++stray;
  }
  std::snprintf(buffer, sizeof buffer, "%d holes in tones; %d stray frames outside them", dropouts,
                stray);
  row("Dropouts and clicks", buffer, "none", dropouts == 0 && stray == 0);
  std::snprintf(buffer, sizeof buffer, "%.1f to %.1f ms (spread %.3f ms)", latency.min, latency.max,
                latency.max - latency.min);
  row("Sound latency", buffer, "constant within 1 ms, at most 150 ms",
      n > 0 && latency.max - latency.min <= 1 && latency.max <= 150);
  std::snprintf(buffer, sizeof buffer, "median %.1f ms (%.1f to %.1f); %.1f ms from the sound's",
                Percentile(picture_latency_ms, 0.5), Percentile(picture_latency_ms, 0),
                Percentile(picture_latency_ms, 1),
                Percentile(picture_latency_ms, 0.5) - latency.mean());
  row("Picture latency", buffer, "within 20 ms of the sound's",
      !picture_latency_ms.empty() &&
          std::fabs(Percentile(picture_latency_ms, 0.5) - latency.mean()) <= 20);

  // --- CPU and memory ---
  const double cycle2_cpu = cpu_share(cycle2_start, cycle2_end);
  double zoom_cpu_used = 0, zoom_time = 0;
  for (const auto& [a, b] : zoom_windows) {
    zoom_cpu_used += cpu_at(b) - cpu_at(a);
    zoom_time += double(b - a);
  }
  std::snprintf(buffer, sizeof buffer, "%.1f%% of a core", 100 * cycle2_cpu);
  row("CPU in Stage 1 cycle 2 (StepDelay 3)", buffer, "under 5%", cycle2_cpu < 0.05);
  const double zoom_cpu = zoom_time > 0 ? zoom_cpu_used / zoom_time : NAN;
  std::snprintf(buffer, sizeof buffer, "%.1f%% of a core", 100 * zoom_cpu);
  row("CPU during the REMEMBER zooms", buffer, "under 5%", zoom_cpu < 0.05);
  // Each thread's share of cycle 2, from its clock ticks.
  std::string by_thread;
  for (const auto& [name, samples] : threads) {
    uint64_t at_start = 0, at_end = 0;
    for (const auto& [at, ticks] : samples) {
      if (at <= cycle2_start) at_start = ticks;
      if (at <= cycle2_end) at_end = ticks;
    }
    if (at_end > at_start && cycle2_end > cycle2_start) {
      char part[128];
      std::snprintf(part, sizeof part, "%s%s %.1f%%", by_thread.empty() ? "" : ", ", name.c_str(),
                    100.0 * double(at_end - at_start) * 1e4 / double(cycle2_end - cycle2_start));
      by_thread += part;
    }
  }
  std::snprintf(buffer, sizeof buffer, "%.1f MiB", peak_kib / 1024.0);
  row("Peak memory", buffer, "under 64 MiB", peak_kib > 0 && peak_kib < 64 * 1024);
  std::printf("\n%s\n", sink_clock);
  std::printf("CPU in cycle 2 by thread: %s\n", by_thread.c_str());
  std::printf("%s\n", audio_line.c_str());
  std::printf("picture latency set: %.0f ms\n\n", picture_latency / 1000.0);
  return ok ? 0 : 1;
}
