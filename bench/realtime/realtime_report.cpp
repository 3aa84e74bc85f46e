// Compares what reached the screen and the sound sink with the program's own
// timeline, and prints the real-time benchmark's table.
//
//   realtime_report TIMELINE_LOG CPU_LOG PROBE_LOG RECORDING.raw RECORDING.timing LABEL [SCENARIO]
//
// SCENARIO is quiet (the default), load or stall: a stalled sound server may
// move the tones once, at a silence. With screen, only what reached the
// screen is reported (the page's benchmark, tests/web/web-bench, measures its
// tones with render_compare).
//
// Pictures: every graphics picture that the timeline holds for at least one
// refresh must have been seen on the screen by the probe; its latency is the
// first sample showing it less its stamp. Keys: from the probe's key press to
// the first change of the screen after it. Tones: the recording's edges are
// found from the level of the square wave (its flat parts show the gain of
// the ramps exactly), then matched in order with the timeline's starts and
// stops. Exit status 0 when every target is met.
//
// The logs are read by report_logs, measured by report_analysis and printed
// here. With REPORT_TONES set, each matched tone is also listed on stderr.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "report_analysis.h"
#include "report_logs.h"

namespace {

using namespace realtime_report;

// A cell of the table: printf's text, cut at 255 characters.
__attribute__((format(printf, 1, 2))) std::string Cell(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The table as it is printed, and whether every target so far was met.
struct Table {
  bool all_met = true;
};

// Prints one row and keeps whether its target was met.
void Row(Table& table, const char* what, const std::string& measured, const char* target,
         bool met) {
  std::printf("| %s | %s | %s | %s |\n", what, measured.c_str(), target, met ? "met" : "MISSED");
  table.all_met &= met;
}

void PrintPictureRows(Table& table, const PictureFindings& p) {
  Row(table, "Word pictures of Stage 1 cycle 1 seen",
      Cell("%d of %d", p.cycle1_seen, p.cycle1_expected), "all 61",
      p.cycle1_expected == 61 && p.cycle1_seen == 61);
  Row(table, "REMEMBER sizes seen (two zooms)", Cell("%d of %d", p.zoom_seen, p.zoom_expected),
      "all 20", p.zoom_expected == 20 && p.zoom_seen == 20);
  Row(table, "Every picture lasting a refresh or more, seen",
      Cell("%d of %d", p.all_seen, p.all_expected), "all", p.all_seen == p.all_expected);
}

void PrintKeyRow(Table& table, const std::vector<double>& key_ms) {
  Row(table, "Key to screen in text mode",
      Cell("median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (%zu keys)",
           Percentile(key_ms, 0.5), Percentile(key_ms, 0.99), Percentile(key_ms, 1.0),
           key_ms.size()),
      "99th percentile 50 ms or less", !key_ms.empty() && Percentile(key_ms, 0.99) <= 50);
}
// The rows of the screen alone, for a session whose pictures the benchmark
// did not script (the page's, with the program's own pace): every word and
// REMEMBER picture that lasted a refresh must have been seen.
void PrintScreenRows(Table& table, const PictureFindings& p) {
  Row(table, "Word pictures of Stage 1 cycle 1 that lasted a refresh, seen",
      Cell("%d of %d", p.cycle1_seen, p.cycle1_expected), "all",
      p.cycle1_expected > 0 && p.cycle1_seen == p.cycle1_expected);
  Row(table, "REMEMBER sizes that lasted a refresh, seen",
      Cell("%d of %d", p.zoom_seen, p.zoom_expected), "all",
      p.zoom_expected > 0 && p.zoom_seen == p.zoom_expected);
  Row(table, "Every picture lasting a refresh or more, seen",
      Cell("%d of %d", p.all_seen, p.all_expected), "all",
      p.all_expected > 0 && p.all_seen == p.all_expected);
}

// The tone rows, and the picture latency against the sound's. A stalled
// sound server moves the tones once itself and the player follows it once,
// at a silence: there the onsets and the latency may move, no more.
void PrintToneRows(Table& table, const std::string& scenario, size_t heard,
                   const Timeline& timeline, const ToneFindings& t,
                   const std::vector<double>& picture_latency_ms) {
  const std::vector<ToneAsked>& asked = timeline.sounding;
  const bool stall = scenario == "stall";
  Row(table, "Tones (back-to-back ones as one)",
      Cell("%zu heard, %zu asked; %d lost", heard, asked.size(), t.lost), "every one",
      heard == asked.size());
  ListMatchesIfAsked(t, asked);
  const size_t n = t.compared;
  Row(table, "Tone length against the program's",
      Cell("%+.3f to %+.3f ms; %d more than 1 ms off", t.length_error.min, t.length_error.max,
           t.length_off),
      "within 1 ms", n > 0 && t.length_off == 0);
  Row(table, "Onset spacing against the program's",
      Cell("%+.3f to %+.3f ms; %d more than 1 ms off", t.spacing_error.min, t.spacing_error.max,
           t.spacing_off),
      stall ? "within 1 ms but at the stall and the shift" : "within 1 ms",
      n > 1 && t.spacing_off <= (stall ? 2 : 0));
  // Under load the server itself may move the stream (measured once: 17 ms
  // earlier, the server having caught up); what is heard must then follow
  // it once, at a silence, as after a stall.
  const bool load = scenario == "load";
  Row(table, "Relocks of the sample clock; shifts of the tones",
      Cell("%ld; %ld", timeline.relocks, timeline.shifts),
      stall ? "at most one shift"
            : load ? "none, or one shift a move of the stream, at a silence" : "none",
      timeline.relocks >= 0 &&
          (stall ? timeline.shifts <= 1
                 : load ? timeline.shifts <= timeline.relocks
                        : timeline.shifts == 0 && timeline.relocks == 0));
  Row(table, "Pitch", Cell("worst %.3f%%", t.pitch_error.max), "within 0.5%",
      n > 0 && t.pitch_error.max <= 0.5);
  Row(table, "Dropouts and clicks",
      Cell("%d holes in tones; %d stray frames outside them", t.dropouts, t.stray), "none",
      t.dropouts == 0 && t.stray == 0);
  Row(table, "Sound latency",
      Cell("%.1f to %.1f ms (spread %.3f ms)", t.latency.min, t.latency.max,
           t.latency.max - t.latency.min),
      stall ? "at most 150 ms before the stall" : "constant within 1 ms, at most 150 ms",
      n > 0 && (stall || (t.latency.max - t.latency.min <= 1 && t.latency.max <= 150)));
  // Against the sound's median: a stall's tones between the stall and the
  // shift are few, and the middle of the range would count them as half.
  std::vector<double> sound_latency_ms;
  for (const ToneMatch& m : t.matches) sound_latency_ms.push_back(m.latency_ms);
  const double sound_median = sound_latency_ms.empty() ? 0 : Percentile(sound_latency_ms, 0.5);
  Row(table, "Picture latency",
      Cell("median %.1f ms (%.1f to %.1f); %+.1f ms from the sound's median",
           Percentile(picture_latency_ms, 0.5), Percentile(picture_latency_ms, 0),
           Percentile(picture_latency_ms, 1), Percentile(picture_latency_ms, 0.5) - sound_median),
      "within 20 ms of the sound's",
      !picture_latency_ms.empty() && !sound_latency_ms.empty() &&
          std::fabs(Percentile(picture_latency_ms, 0.5) - sound_median) <= 20);
}

void PrintCpuRows(Table& table, const CpuFindings& cpu, long peak_kib) {
  Row(table, "CPU in Stage 1 cycle 2 (StepDelay 3)", Cell("%.1f%% of a core", 100 * cpu.cycle2),
      "under 5%", cpu.cycle2 < 0.05);
  Row(table, "CPU during the REMEMBER zooms", Cell("%.1f%% of a core", 100 * cpu.zoom), "under 5%",
      cpu.zoom < 0.05);
  Row(table, "Peak memory", Cell("%.1f MiB", peak_kib / 1024.0), "under 64 MiB",
      peak_kib > 0 && peak_kib < 64 * 1024);
}

// The lines under the table: what the figures rest on.
void PrintNotes(const SinkClock& clock, const CpuFindings& cpu, const Timeline& timeline) {
  char sink_clock[128];
  std::snprintf(sink_clock, sizeof sink_clock,
                "sink clock: runs %+.1f ppm fast against the monotonic clock",
                -(clock.frame_micros * kRate / 1e6 - 1) * 1e6);
  std::string by_thread;
  for (const auto& [name, percent] : cpu.cycle2_by_thread) {
    char part[128];
    std::snprintf(part, sizeof part, "%s%s %.1f%%", by_thread.empty() ? "" : ", ", name.c_str(),
                  percent);
    by_thread += part;
  }
  std::printf("\n%s\n", sink_clock);
  std::printf("CPU in cycle 2 by thread: %s\n", by_thread.c_str());
  std::printf("%s\n", timeline.audio_line.c_str());
  for (const std::string& line : timeline.shift_lines) std::printf("%s\n", line.c_str());
  std::printf("schedule moves: %zu\n", timeline.schedule_lines.size());
  std::printf("picture latency set: %.0f ms\n\n", timeline.picture_latency / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: realtime_report TIMELINE_LOG CPU_LOG PROBE_LOG RECORDING.raw "
                 "RECORDING.timing LABEL [quiet|load|stall|screen]\n");
    return 2;
  }
  const std::string label = argv[6];
  const std::string scenario = argc == 8 ? argv[7] : "quiet";
  std::ifstream timeline_log(argv[1]), cpu_log(argv[2]), probe_log(argv[3]), timing_log(argv[5]);
  const Timeline timeline = ReadTimeline(timeline_log);
  const CpuLog cpu_readings = ReadCpuLog(cpu_log);
  const ProbeLog probe = ReadProbeLog(probe_log);
  const std::vector<int16_t> recording = ReadRecording(argv[4]);

  const StageWindows windows = FindStageWindows(timeline.asked);
  const PictureFindings pictures = CheckPictures(timeline, probe.samples, windows);
  const std::vector<double> key_ms = KeyLatencies(probe);
  const SinkClock clock = FitSinkClock(ReadSinkTiming(timing_log));
  const std::vector<Heard> heard = JoinBackToBack(FindTones(recording));
  const ToneFindings tones = CompareTones(recording, heard, timeline.sounding, clock);
  const CpuFindings cpu = MeasureCpu(cpu_readings, windows, pictures.zoom_windows);

  Table table;
  std::printf("### %s\n\n", label.c_str());
  std::printf("| What | Measured | Target | |\n|---|---|---|---|\n");
  if (scenario == "screen") {
    PrintScreenRows(table, pictures);
    PrintKeyRow(table, key_ms);
    std::printf("\npicture latency (first sample showing it less its stamp): median %.1f ms, "
                "%.1f to %.1f ms; set to %.0f ms\n\n",
                Percentile(pictures.latency_ms, 0.5), Percentile(pictures.latency_ms, 0),
                Percentile(pictures.latency_ms, 1), timeline.picture_latency / 1000.0);
    return table.all_met ? 0 : 1;
  }
  PrintPictureRows(table, pictures);
  PrintKeyRow(table, key_ms);
  PrintToneRows(table, scenario, heard.size(), timeline, tones, pictures.latency_ms);
  PrintCpuRows(table, cpu, cpu_readings.peak_kib);
  PrintNotes(clock, cpu, timeline);
  return table.all_met ? 0 : 1;
}
