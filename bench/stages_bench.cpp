// How closely the graphics stages keep their time on the desktop backend, and
// what share of one core they take meanwhile: one Stage 1 cycle at StepDelay 3,
// the Interim and the Terminate stage, each against its ideal of waits alone.
//
// Run under a display (Xvfb) or with SDL_VIDEODRIVER=offscreen, e.g.
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/stages_bench
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <string>

#include "driver/builtin_graphics.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime/machine.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "stages/induction.h"
#include "stages/interim.h"
#include "stages/terminate.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `stage` once and prints its wall time against `ideal_s` and its CPU share.
bool Measure(kalmir::Backend& backend, const char* name, double ideal_s,
             const std::function<void()>& stage) {
  const uint64_t start = backend.MonotonicMicros();
  const double cpu_start = CpuSeconds();
  stage();
  const double cpu = CpuSeconds() - cpu_start;
  const double wall = (backend.MonotonicMicros() - start) / 1e6;
  const double ratio = wall / ideal_s;
  const double share = cpu / wall;
  const bool ok = ratio >= 0.99 && ratio <= 1.01 && share < 0.05;
  std::printf("%-28s ideal %7.3f s  measured %7.3f s  ratio %.4f  cpu %5.2f%% of a core  %s\n",
              name, ideal_s, wall, ratio, 100 * share, ok ? "ok" : "MISSES TARGET");
  return ok;
}

}  // namespace

int main() {
  using namespace kalmir;
  std::string error;
  auto backend = CreateSdlBackend({}, error);
  if (backend == nullptr) {
    std::fprintf(stderr, "stages_bench: %s\n", error.c_str());
    return 1;
  }
  Machine m(*backend);
  RegisterBuiltinGraphics(m);
  OpenSurface(m);
  if (const int16_t result = GraphicsResult(m.graphics); result != kGraphicsOk) {
    std::fprintf(stderr, "stages_bench: %s\n", GraphicsResultMessage(result).c_str());
    return 1;
  }
  Graphics& g = m.graphics;
  SetTextJustification(g, HorizontalJustify::kCentre, VerticalJustify::kCentre);
  std::printf("surface %d x %d\n", g.surface.width, g.surface.height);

  bool ok = true;
  try {
    SetLettering(g, {kTriplexFont, 2});
    SessionRunState run;
    run.StepDelay = 3;
    ok &= Measure(*backend, "Stage 1 cycle, StepDelay 3", 61 * (65 * 3 + 50) / 1000.0,
                  [&] { InductionCycle(m, run); });
    ok &= Measure(*backend, "Interim", 21.9, [&] { InterimStage(m); });
    SetLettering(g, {kTriplexFont, 4});
    ok &= Measure(*backend, "Terminate", 26.5, [&] { TerminateStage(m); });
  } catch (const EarlyExit&) {
    std::fprintf(stderr, "stages_bench: the window was closed\n");
    return 1;
  }
  CloseSurface(m);
  return ok ? 0 : 2;
}
