#include "report_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace realtime_report {

namespace {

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

// The CPU time used by the program at time t, in us, read between the
// samples around it.
double CpuUsedAt(const std::vector<Reading>& cpu, uint64_t t) {
  for (size_t i = 1; i < cpu.size(); ++i) {
    if (cpu[i].first >= t) {
      const double f = double(t - cpu[i - 1].first) / double(cpu[i].first - cpu[i - 1].first);
      return cpu[i - 1].second + f * double(cpu[i].second - cpu[i - 1].second);
    }
  }
  return cpu.empty() ? 0.0 : double(cpu.back().second);
}

}  // namespace

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - (p > 0));
  return v[i];
}

StageWindows FindStageWindows(const std::vector<ToneAsked>& asked) {
  StageWindows w{};
  w.cycle1_start = asked.size() > 61 ? asked[0].start : 0;
  w.cycle1_end = asked.size() > 61 ? asked[60].stop : 0;
  w.cycle2_start = asked.size() > 122 ? asked[61].start : 0;
  w.cycle2_end = asked.size() > 122 ? asked[121].stop : 0;
  w.interim_end = 0;
  for (const ToneAsked& t : asked) {
    if (t.hz == 450) w.interim_end = t.stop;
  }
  return w;
}

PictureFindings CheckPictures(const Timeline& timeline, const std::vector<Sample>& samples,
                              const StageWindows& windows) {
  const std::vector<PictureLine>& pictures = timeline.pictures;
  PictureFindings found;
  size_t from = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const uint64_t stamp = pictures[i].stamp;
    const uint64_t next = i + 1 < pictures.size() ? pictures[i + 1].stamp : UINT64_MAX / 2;
    const uint64_t lasts = next - stamp;
    if (lasts < timeline.refresh) continue;
    while (from < samples.size() && samples[from].at < stamp) ++from;
    bool seen = false;
    for (size_t k = from; k < samples.size() && samples[k].at < next + 1'000'000; ++k) {
      if (samples[k].identity == pictures[i].identity) {
        seen = true;
        found.latency_ms.push_back((samples[k].at - stamp) / 1000.0);
        break;
      }
    }
    ++found.all_expected;
    found.all_seen += seen;
    if (stamp >= windows.cycle1_start && stamp < windows.cycle1_end) {
      ++found.cycle1_expected;
      found.cycle1_seen += seen;
    }
    // The zoom pictures are the pictures of 40 to 80 ms after the Interim's tones.
    if (windows.interim_end != 0 && stamp > windows.interim_end + 21'000'000 && lasts >= 40'000 &&
        lasts <= 80'000) {
      ++found.zoom_expected;
      found.zoom_seen += seen;
      found.zoom_windows.push_back({stamp, next});
    }
  }
  return found;
}

std::vector<double> KeyLatencies(const ProbeLog& probe) {
  const std::vector<Sample>& samples = probe.samples;
  std::vector<double> key_ms;
  size_t s = 0;
  for (const auto& [at, name] : probe.keys) {
    if (name.size() != 1) continue;  // letters only: Enter leaves the text screen
    while (s < samples.size() && samples[s].at <= at) ++s;
    if (s < samples.size()) key_ms.push_back((samples[s].at - at) / 1000.0);
  }
  return key_ms;
}

SinkClock FitSinkClock(const std::vector<Reading>& timing) {
  SinkClock clock;
  std::vector<std::pair<double, double>> edge;  // (frames, earliest start of frame 0)
  uint64_t window = 0;
  double best = INFINITY, best_frames = 0;
  for (const auto& [at, frames] : timing) {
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
    clock.anchor = (sy - slope * sx) / m;
    clock.frame_micros = 1e6 / kRate + slope;
    // The fit runs through the middle of the lower edge; the edge itself is
    // the earliest a frame was read.
    double lowest = 0;
    for (const auto& [fx, y] : edge) lowest = std::min(lowest, y - (clock.anchor + slope * fx));
    clock.anchor += lowest;
  } else if (!edge.empty()) {
    clock.anchor = edge.front().second;
  }
  return clock;
}

// An edge's ramp is centred on its frame: a start from silence is where the
// level passes half on its way up, a stop into silence where it passes half
// on its way down. A stop followed within a ramp by the next start shows as a
// dip of the level; the stop's ramp begins where the level leaves full, the
// start's where the dip turns, and each edge lies half a ramp after its ramp
// begins.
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

std::vector<Heard> JoinBackToBack(std::vector<Heard> tones) {
  std::vector<Heard> joined;
  for (const Heard& t : tones) {
    if (!joined.empty() && t.start - joined.back().stop <= 2) {
      joined.back().stop = t.stop;
      joined.back().hz = 0;  // more than one pitch
    } else {
      joined.push_back(t);
    }
  }
  return joined;
}

std::vector<Heard> FindTonesByLevel(const std::vector<int16_t>& x) {
  std::vector<Heard> tones;
  const int half = static_cast<int>(kAmplitude / 2);
  const size_t quiet_frames = static_cast<size_t>(kRate / 4000);  // a quarter of a millisecond
  bool open = false;
  size_t start = 0, last = 0;
  // Closes the run [start, last]: its pitch from the rising zero crossings.
  auto close = [&] {
    int crossings = 0;
    double first = -1, latest = -1;
    for (size_t k = start; k < last; ++k) {
      if (x[k] < 0 && x[k + 1] >= 0) {
        const double at = double(k) + double(-x[k]) / (double(x[k + 1]) - x[k]);
        if (first < 0) first = at;
        latest = at;
        ++crossings;
      }
    }
    const double hz = crossings >= 2 ? (crossings - 1) * kRate / (latest - first) : 0.0;
    tones.push_back({double(start), double(last + 1), hz});
  };
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) < half) continue;
    if (open && i - last > quiet_frames) {
      close();
      open = false;
    }
    if (!open) {
      open = true;
      start = i;
    }
    last = i;
  }
  if (open) close();
  return tones;
}

void ListMatchesIfAsked(const ToneFindings& t, const std::vector<ToneAsked>& asked) {
  if (std::getenv("REPORT_TONES") == nullptr) return;
  for (size_t i = 0; i < t.matches.size(); ++i) {
    const ToneMatch& m = t.matches[i];
    std::fprintf(stderr, "tone %zu hz %d asked_at %.3f s latency %.3f ms length %+.3f ms\n", i,
                 asked[i].hz, m.asked_at_s, m.latency_ms, m.length_error_ms);
  }
}

ToneFindings CompareTones(const std::vector<int16_t>& x, const std::vector<Heard>& heard,
                          const std::vector<ToneAsked>& asked, const SinkClock& clock,
                          int quiet) {
  const double anchor = clock.anchor, frame_micros = clock.frame_micros;
  ToneFindings found;
  const size_t n = std::min(heard.size(), asked.size());
  found.compared = n;
  found.dropouts = std::max(0, static_cast<int>(heard.size()) - static_cast<int>(asked.size()));
  found.lost = std::max(0, static_cast<int>(asked.size()) - static_cast<int>(heard.size()));
  for (size_t i = 0; i < n; ++i) {
    const double heard_len = (heard[i].stop - heard[i].start) * frame_micros;
    const double length_error = (heard_len - double(asked[i].stop - asked[i].start)) / 1000.0;
    found.length_error.Add(length_error);
    found.length_off += std::fabs(length_error) > 1;
    if (i > 0) {
      const double heard_gap = (heard[i].start - heard[i - 1].start) * frame_micros;
      const double spacing_error =
          (heard_gap - double(asked[i].start - asked[i - 1].start)) / 1000.0;
      found.spacing_error.Add(spacing_error);
      found.spacing_off += std::fabs(spacing_error) > 1;
    }
    const double latency_ms =
        (anchor + heard[i].start * frame_micros - double(asked[i].start)) / 1000.0;
    found.latency.Add(latency_ms);
    found.matches.push_back({(asked[i].start - asked[0].start) / 1e6, latency_ms,
                             heard_len / 1000.0 - double(asked[i].stop - asked[i].start) / 1000.0});
    if (heard[i].hz > 0 && asked[i].tones == 1)
      found.pitch_error.Add(100.0 * std::fabs(heard[i].hz - asked[i].hz) / asked[i].hz);
  }
  // Outside the tones the recording is silence: no click, no stray sound,
  // and it ends silent.
  size_t t = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    while (t < heard.size() && heard[t].stop + kRamp < i) ++t;
    const bool inside =
        t < heard.size() && i + kRamp >= heard[t].start && i <= heard[t].stop + kRamp;
    if (!inside && std::abs(x[i]) > quiet) ++found.stray;
  }
  return found;
}

CpuFindings MeasureCpu(const CpuLog& log, const StageWindows& windows,
                       const std::vector<std::pair<uint64_t, uint64_t>>& zoom_windows) {
  const uint64_t cycle2_start = windows.cycle2_start, cycle2_end = windows.cycle2_end;
  CpuFindings found;
  found.cycle2 = cycle2_end > cycle2_start
                     ? (CpuUsedAt(log.cpu, cycle2_end) - CpuUsedAt(log.cpu, cycle2_start)) /
                           double(cycle2_end - cycle2_start)
                     : NAN;
  double zoom_cpu_used = 0, zoom_time = 0;
  for (const auto& [a, b] : zoom_windows) {
    zoom_cpu_used += CpuUsedAt(log.cpu, b) - CpuUsedAt(log.cpu, a);
    zoom_time += double(b - a);
  }
  found.zoom = zoom_time > 0 ? zoom_cpu_used / zoom_time : NAN;
  for (const auto& [name, samples] : log.threads) {
    uint64_t at_start = 0, at_end = 0;
    for (const auto& [at, ticks] : samples) {
      if (at <= cycle2_start) at_start = ticks;
      if (at <= cycle2_end) at_end = ticks;
    }
    // A clock tick is 10 ms, 1e4 us.
    if (at_end > at_start && cycle2_end > cycle2_start) {
      found.cycle2_by_thread.push_back(
          {name, 100.0 * double(at_end - at_start) * 1e4 / double(cycle2_end - cycle2_start)});
    }
  }
  return found;
}

}  // namespace realtime_report
