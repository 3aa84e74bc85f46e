// Times the desktop backend with the program's own drawing, waits and tones,
// and prints each figure as a ratio against the ideal:
// - 1000 waits of 3 ms, a Stage 1 tunnel rectangle drawn before each (3.000 s);
// - the Interim stage: 3 tones of 100 ms with 200 ms pauses, then 7 lines of
//   3000 ms (21.9 s), or a tenth of the line waits with --quick (3.0 s);
// - processor time as a share of one core, per part, and the peak memory;
// - 20 beeps of 50 ms as they reach the sound output, read back from SDL's
//   disk audio driver: their lengths and pitches.
//
//   SDL_VIDEODRIVER=offscreen sdl_timing_bench [--quick]
//   DISPLAY=:99 sdl_timing_bench [--quick]          (under Xvfb)
//
// Unless SDL_AUDIODRIVER is set, the sound goes to the disk driver, into a
// temporary file that is analysed at the end.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/builtin_graphics.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/speaker.h"
#include "stages/induction.h"
#include "stages/interim.h"

namespace {

using Clock = std::chrono::steady_clock;
using kalmir::Machine;

// The rate the backend asks of the sound device; the disk driver grants it.
constexpr int kSampleRate = 48000;
constexpr int kBeeps = 20;
constexpr int kBeepMs = 50;
constexpr uint16_t kFirstBeepHz = 1100;  // then one lower per beep, as in Stage 1

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and processor time of one part of the run.
struct Span {
  Clock::time_point wall_start = Clock::now();
  double cpu_start = ProcessorSeconds();
  double wall = 0, cpu = 0;
  void Stop() {
    wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    cpu = ProcessorSeconds() - cpu_start;
  }
};

void Report(const char* what, const Span& span, double ideal) {
  std::printf("%-44s %8.4f s  ideal %7.3f s  ratio %.4f  cpu %4.1f%% of a core\n", what, span.wall,
              ideal, span.wall / ideal, 100.0 * span.cpu / span.wall);
}

// Draws rectangle i of the tunnel's course: rectangles 0 to 32 inwards in
// colour 1, then 1 to 32 wiped in colour 0, over and over.
void TunnelStep(Machine& m, int i) {
  const int step = i % 65;
  kalmir::SetDrawingColour(m.graphics, step < 33 ? 1 : 0);
  kalmir::TunnelRectangle(m, static_cast<int16_t>(step < 33 ? step : step - 32));
}

// A run of sound in the output, as frames [first, last].
struct Run {
  int first = 0, last = 0;
};

std::vector<Run> SoundingRuns(const std::vector<int16_t>& samples) {
  std::vector<Run> runs;
  int silent = 1 << 30;
  for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
    if (samples[i] == 0) {
      ++silent;
      continue;
    }
    if (silent >= 32) runs.push_back({i, i});  // a gap of 32 silent frames splits runs
    runs.back().last = i;
    silent = 0;
  }
  return runs;
}

// Pitch from the rising zero crossings within a run.
double Pitch(const std::vector<int16_t>& samples, const Run& run) {
  int count = 0, first = -1, last = -1;
  for (int i = run.first + 1; i <= run.last; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = i;
      last = i;
      ++count;
    }
  }
  return count < 2 ? 0.0 : (count - 1) * double(kSampleRate) / (last - first);
}

void AnalyseSound(const std::string& path, int interim_tones) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> samples;
  int16_t sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  const std::vector<Run> runs = SoundingRuns(samples);
  std::printf("sound file %s: %.2f s at %d Hz, %zu runs of sound\n", path.c_str(),
              samples.size() / double(kSampleRate), kSampleRate, runs.size());
  if (static_cast<int>(runs.size()) != kBeeps + interim_tones) {
    std::printf("  expected %d beeps and %d Interim tones: cannot pair them\n", kBeeps,
                interim_tones);
    return;
  }
  auto summarise = [&](const char* what, int from, int count, double ms, auto hz_of) {
    double worst_ms = 0, worst_pitch = 0, shortest = 1e9, longest = 0;
    for (int i = 0; i < count; ++i) {
      const Run& run = runs[from + i];
      const double length = (run.last - run.first + 1) * 1000.0 / kSampleRate;
      const double pitch_error = 100.0 * std::abs(Pitch(samples, run) / hz_of(i) - 1.0);
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
      worst_ms = std::max(worst_ms, std::abs(length - ms));
      worst_pitch = std::max(worst_pitch, pitch_error);
    }
    std::printf(
        "  %-18s %2d of %5.1f ms: %.3f to %.3f ms (worst %.3f ms off), pitch worst %.3f%% off\n",
        what, count, ms, shortest, longest, worst_ms, worst_pitch);
  };
  summarise("beeps", 0, kBeeps, kBeepMs, [](int i) { return double(kFirstBeepHz - i); });
  summarise("Interim tones", kBeeps, interim_tones, 100, [](int) { return 450.0; });
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::string sound_file;
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
    sound_file = "/tmp/kalmir_sdl_timing_bench.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound_file.c_str(), 1);
  }
  const char* video = std::getenv("SDL_VIDEODRIVER");
  std::printf("video %s, sound %s\n", video != nullptr ? video : "(default)",
              std::getenv("SDL_AUDIODRIVER"));

  // The beeps as the program times them (from Sound to NoSound): what the
  // sound output should reproduce.
  double beep_asked_min = 1e9, beep_asked_max = 0;
  std::string error;
  auto backend = kalmir::CreateSdlBackend({}, error);
  if (!backend) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  {
    Machine m(*backend);
    kalmir::RegisterBuiltinGraphics(m);
    kalmir::OpenSurface(m);
    if (kalmir::GraphicsResult(m.graphics) != kalmir::kGraphicsOk) {
      std::fprintf(stderr, "the graphics surface does not open\n");
      return 1;
    }
    kalmir::SetTextJustification(m.graphics, kalmir::HorizontalJustify::kCentre,
                                 kalmir::VerticalJustify::kCentre);
    kalmir::Delay(m, 500);  // let the window settle

    // Beeps with the tunnel going on between them, as in Stage 1.
    Span beeps;
    int step = 0;
    for (int i = 0; i < kBeeps; ++i) {
      const uint64_t start = backend->MonotonicMicros();
      kalmir::Sound(m, static_cast<uint16_t>(kFirstBeepHz - i));
      kalmir::Delay(m, kBeepMs);
      kalmir::NoSound(m);
      const double asked = (backend->MonotonicMicros() - start) / 1e3;
      beep_asked_min = std::min(beep_asked_min, asked);
      beep_asked_max = std::max(beep_asked_max, asked);
      for (int k = 0; k < 10; ++k) {
        TunnelStep(m, step++);
        kalmir::Delay(m, 3);
      }
    }
    beeps.Stop();
    Report("20 beeps of 50 ms, 10 rectangles + 3 ms after", beeps, kBeeps * (kBeepMs + 30) / 1e3);
    std::printf("  the program's own beeps, start to stop: %.3f to %.3f ms\n", beep_asked_min,
                beep_asked_max);

    Span tunnel;
    for (int i = 0; i < 1000; ++i) {
      TunnelStep(m, i);
      kalmir::Delay(m, 3);
    }
    tunnel.Stop();
    Report("1000 waits of 3 ms, a rectangle before each", tunnel, 3.0);

    Span interim;
    if (quick) {
      for (int n = 0; n < 3; ++n) {
        kalmir::Sound(m, 450);
        kalmir::Delay(m, 100);
        kalmir::NoSound(m);
        kalmir::Delay(m, 200);
      }
      for (std::string_view line : kalmir::InterimLines) {
        kalmir::SetLettering(m.graphics, {kalmir::kSansSerifFont, 4});
        kalmir::SetDrawingColour(m.graphics, 1);
        kalmir::DrawText(m.graphics, 319, 239, line);
        kalmir::Delay(m, 300);
        kalmir::SetDrawingColour(m.graphics, 0);
        kalmir::DrawText(m.graphics, 319, 239, line);
      }
    } else {
      kalmir::InterimStage(m);
    }
    interim.Stop();
    Report(quick ? "Interim, line waits cut to 300 ms" : "Interim stage", interim,
           quick ? 3.0 : 21.9);
  }
  backend.reset();  // closes the sound device, which completes the file

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
  if (!sound_file.empty()) AnalyseSound(sound_file, 3);
  return 0;
}
