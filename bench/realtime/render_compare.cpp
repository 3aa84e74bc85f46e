// Compares the tones that reached the sound sink with another account of
// them, for the real-time benchmark.
//
//   render_compare TIMELINE_LOG SINK.raw SINK.timing RENDER.wav LABEL
//   render_compare --beeps TIMELINE_LOG SINK.raw SINK.timing LABEL
//   render_compare --tones TIMELINE_LOG SINK.raw SINK.timing LABEL
//
// The first form: a session in the window against `kalmir render` of the
// same session. The tones of both are found from the level of the wave
// (report_analysis), the window's timed by the sink's clock fitted against
// the monotonic one, and every start and stop is compared, counted from the
// first tone of each. The second form: the first beeps of the real program,
// against the tones its timeline log asked for: each heard once and whole,
// in its order. The third: a whole session's tones played by another player
// (the browser page), against its log. Prints a table; exit status 0 when
// every target is met.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "report_analysis.h"
#include "report_logs.h"

namespace {

using namespace realtime_report;

// The samples of a 16-bit mono WAV file at the program's rate; empty if it
// is not one.
std::vector<int16_t> ReadWav(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const auto u16 = [&](size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
  bool mono16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
      mono16 = u16(at + 8) == 1 && u16(at + 10) == 1 && u32(at + 12) == kRate && u16(at + 22) == 16;
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && mono16) {
      const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<int16_t> x(n);
      std::memcpy(x.data(), bytes.data() + at + 8, n * 2);
      return x;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

struct Table {
  bool all_met = true;
  void Row(const char* what, const std::string& measured, const char* target, bool met) {
    std::printf("| %s | %s | %s | %s |\n", what, measured.c_str(), target, met ? "met" : "MISSED");
    all_met &= met;
  }
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

int WindowAgainstRender(const Timeline& timeline, const std::vector<int16_t>& sink,
                        const SinkClock& clock, const char* wav, const std::string& label) {
  const std::vector<int16_t> rendered = ReadWav(wav);
  const std::vector<Heard> window = JoinBackToBack(FindTones(sink)),
                           render = JoinBackToBack(FindTones(rendered));
  std::printf("### %s\n\n| What | Measured | Target | |\n|---|---|---|---|\n", label.c_str());
  Table table;
  table.Row("Tones in the window; in the render; asked",
            Format("%.0f; %.0f; %.0f", double(window.size()), double(render.size()),
                   double(timeline.sounding.size())),
            "the same",
            window.size() == render.size() && render.size() == timeline.sounding.size());
  const size_t n = std::min(window.size(), render.size());
  Range difference;
  int off = 0;
  if (n > 0) {
    // Each edge from the first tone's start, in us: the window's by the
    // sink's clock, the render's by its sample rate.
    const auto window_us = [&](double frame) {
      return (frame - window[0].start) * clock.frame_micros;
    };
    const auto render_us = [&](double frame) { return (frame - render[0].start) * 1e6 / kRate; };
    for (size_t i = 0; i < n; ++i) {
      for (const auto& [w, r] : {std::pair{window[i].start, render[i].start},
                                 std::pair{window[i].stop, render[i].stop}}) {
        const double d = (window_us(w) - render_us(r)) / 1000.0;
        difference.Add(d);
        off += std::fabs(d) > 1;
      }
    }
  }
  table.Row(
      "Edges, window less render, from the first tone",
      Format("%+.3f to %+.3f ms; %.0f more than 1 ms off", difference.min, difference.max, off),
      "within 1 ms", n > 0 && off == 0);
  if (n > 0) {
    const double span = (render[n - 1].stop - render[0].start) / kRate;
    std::printf("\nfrom the first tone of Stage 1 to the end of the final tone: %.3f s rendered\n",
                span);
  }
  std::printf("%s\n\n", timeline.audio_line.c_str());
  return table.all_met ? 0 : 1;
}

// The rows every comparison of tones starts with: how many of `what`
// ("Beeps", ...) were heard of those asked, and their lengths.
void HeardRows(Table& table, const std::string& what, size_t heard, size_t asked,
               const ToneFindings& t) {
  table.Row((what + " heard; asked").c_str(), Format("%.0f; %.0f", double(heard), double(asked)),
            "every one once", heard == asked);
  table.Row("Length against the program's",
            Format("%+.3f to %+.3f ms; %.0f more than 1 ms off", t.length_error.min,
                   t.length_error.max, t.length_off),
            "within 1 ms", t.compared > 0 && t.length_off == 0);
}

// A whole session's tones in another player (the browser page): every one
// heard once and whole, in its place, at one latency. A frame of silence may
// be this loud (1% of the tone's level).
constexpr int kQuietLevel = static_cast<int>(kAmplitude / 100);
int SessionTones(const Timeline& timeline, const std::vector<int16_t>& sink,
                 const SinkClock& clock, const std::string& label) {
  // The browser resamples and mixes the wave: its level is found, not its
  // exact steps, and its silence carries a little of the filter's noise.
  const std::vector<Heard> heard = FindTonesByLevel(sink);
  const ToneFindings t = CompareTones(sink, heard, timeline.sounding, clock, kQuietLevel);
  std::printf("### %s\n\n| What | Measured | Target | |\n|---|---|---|---|\n", label.c_str());
  Table table;
  HeardRows(table, "Tones (back-to-back ones as one)", heard.size(), timeline.sounding.size(), t);
  table.Row("Onset spacing against the program's",
            Format("%+.3f to %+.3f ms; %.0f more than 1 ms off", t.spacing_error.min,
                   t.spacing_error.max, t.spacing_off),
            "within 1 ms", t.compared > 1 && t.spacing_off == 0);
  table.Row("Pitch", Format("worst %.3f%%", t.pitch_error.max), "within 0.5%",
            t.compared > 0 && t.pitch_error.max <= 0.5);
  table.Row("Holes and clicks",
            Format("%.0f holes; %.0f frames above 1%% outside the tones", t.dropouts, t.stray),
            "none", t.dropouts == 0 && t.stray == 0);
  table.Row("Sound latency",
            Format("%.1f to %.1f ms (spread %.3f ms)", t.latency.min, t.latency.max,
                   t.latency.max - t.latency.min),
            "constant within 1 ms", t.compared > 0 && t.latency.max - t.latency.min <= 1);
  ListMatchesIfAsked(t, timeline.sounding);
  std::printf("\n");
  return table.all_met ? 0 : 1;
}

int EarlyBeeps(const Timeline& timeline, const std::vector<int16_t>& sink, const SinkClock& clock,
               const std::string& label) {
  const std::vector<Heard> heard = JoinBackToBack(FindTones(sink));
  const ToneFindings t = CompareTones(sink, heard, timeline.sounding, clock);
  std::printf("### %s\n\n| What | Measured | Target | |\n|---|---|---|---|\n", label.c_str());
  Table table;
  HeardRows(table, "Beeps", heard.size(), timeline.sounding.size(), t);
  // The first beep goes before the sample clock has settled, at a margin;
  // once it has, the tones come back to it at the first silence, which the
  // player logs as a shift "clock". That one move is the only one allowed.
  int clock_shifts = 0;
  for (const std::string& line : timeline.shift_lines) {
    clock_shifts += line.find(" clock") != std::string::npos;
  }
  if (t.compared > 1) {
    table.Row("Onset spacing against the program's",
              Format("%+.3f to %+.3f ms; %.0f more than 1 ms off", t.spacing_error.min,
                     t.spacing_error.max, t.spacing_off) +
                  Format("; %.0f shift as the clock settled", clock_shifts),
              "within 1 ms but at the clock's settling, once, at a silence",
              clock_shifts <= 1 && t.spacing_off <= clock_shifts);
  } else {
    table.Row("Onset spacing against the program's", "one sound: no spacing to compare", "", true);
  }
  table.Row("Splits and stray sound", Format("%.0f; %.0f frames", t.dropouts, t.stray), "none",
            t.dropouts == 0 && t.stray == 0);
  std::string latencies;
  for (const ToneMatch& m : t.matches) latencies += Format("%.1f ", m.latency_ms);
  std::printf("| Latency of each beep, ms | %s| | |\n", latencies.c_str());
  for (size_t i = 0; i < timeline.sounding.size(); ++i) {
    std::printf("beep %zu: %d Hz asked at %.3f s", i, timeline.sounding[i].hz,
                (timeline.sounding[i].start - timeline.sounding[0].start) / 1e6);
    if (i < heard.size()) {
      std::printf(", heard %.3f ms long",
                  (heard[i].stop - heard[i].start) * clock.frame_micros / 1000);
    }
    std::printf("\n");
  }
  std::printf("%s\n", timeline.audio_line.c_str());
  for (const std::string& line : timeline.shift_lines) std::printf("%s\n", line.c_str());
  std::printf("\n");
  return table.all_met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[1] : "";
  const bool beeps = mode == "--beeps", tones = mode == "--tones";
  if (!beeps && !tones && argc != 6) {
    std::fprintf(stderr,
                 "usage: render_compare TIMELINE_LOG SINK.raw SINK.timing RENDER.wav LABEL\n"
                 "       render_compare --beeps TIMELINE_LOG SINK.raw SINK.timing LABEL\n"
                 "       render_compare --tones TIMELINE_LOG SINK.raw SINK.timing LABEL\n");
    return 2;
  }
  if (beeps || tones) ++argv;
  std::ifstream timeline_log(argv[1]), timing_log(argv[3]);
  const Timeline timeline = ReadTimeline(timeline_log);
  const std::vector<int16_t> sink = ReadRecording(argv[2]);
  const SinkClock clock = FitSinkClock(ReadSinkTiming(timing_log));
  if (beeps) return EarlyBeeps(timeline, sink, clock, argv[4]);
  if (tones) return SessionTones(timeline, sink, clock, argv[4]);
  return WindowAgainstRender(timeline, sink, clock, argv[4], argv[5]);
}
