/*
 * Runs the graphics half of a session on a headless backend and passes its timeline to a sink.
 * RunGraphicsHalf sets the backend's adapter, time of day and key press, then the stage clock, and
 * only then runs the stages. RenderBackend copies each picture shown, reports tone edges and hands
 * each skipped stretch of time to the sink.
 */
#include "render/session_timeline.h"

#include "driver/program.h"
#include "platform/runtime/machine.h"

namespace kalmir {

int RunGraphicsHalf(HeadlessBackend& backend, const RenderSession& render) {
  backend.adapter = render.adapter;
  backend.SetTimeOfDay(render.start.hour, render.start.minute, render.start.second,
                       render.start.hundredths);
  if (render.key_after_micros) backend.PressKey(kRenderKey, *render.key_after_micros);
  Machine m(backend);
  SessionClock clock;
  SetStage1End(m, clock, render.stage1.Hours, render.stage1.Minutes);
  SetSessionEnd(clock, render.total.Hours, render.total.Minutes);
  try {
    return RunGraphicsStages(m, render.session, clock);
  } catch (const EarlyExit& exit) {
    // An early exit ends the session at once, and its exit code is returned like that of a normal
    // end.
    return exit.exit_code;
  }
}

void RenderBackend::ShowPixels(const PixelSurface& surface, uint64_t at) {
  HeadlessBackend::ShowPixels(surface, at);
  if (!sink_.WantsPictures()) return;
  picture_.width = surface.width;
  picture_.height = surface.height;
  picture_.palette = surface.palette;
  picture_.pixels.assign(surface.pixels.begin(), surface.pixels.end());
  has_picture_ = true;
}

void RenderBackend::SleepUntil(uint64_t deadline) {
  // A deadline at or before the current time passes nothing to the sink, so each span it receives
  // moves time forward.
  if (deadline > now_micros) sink_.Advance(deadline, picture());
  HeadlessBackend::SleepUntil(deadline);
}

void RenderBackend::StartTone(uint16_t hz, uint64_t at) {
  // A new pitch replaces the old at one edge, as the desktop's synth does.
  sink_.ToneEdge(at, hz);
  HeadlessBackend::StartTone(hz, at);
}

void RenderBackend::StopTone(uint64_t at) {
  // A stop counts as an edge only while the last tone is still sounding.
  if (!tones.empty() && tones.back().sounding) sink_.ToneEdge(at, 0);
  HeadlessBackend::StopTone(at);
}

}  // namespace kalmir
