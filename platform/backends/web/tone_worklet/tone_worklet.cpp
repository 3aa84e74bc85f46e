// The desktop's tone synth, built on its own as a small WebAssembly module
// for the page's tone worklet (web/tone-worklet.js), which runs it on the
// audio rendering thread: the page's tone is the same square wave, with the
// same ramps, as the window's and a render's.
//
// The synth's frames are the audio context's own: the worklet starts it at
// the context's current frame, and each edge comes with the context frame
// its ramp is centred on. Frames travel as doubles, which hold them exactly.
#include <cstdint>

#include "platform/playback/tone_synth.h"

namespace {

// Frames rendered at a time: the Web Audio render quantum, with room for a
// larger one.
constexpr int kMostFrames = 1024;

kalmir::ToneSynth* g_synth = nullptr;
float g_block[kMostFrames];

}  // namespace

extern "C" {

// Starts the synth at context frame `frame`, at `rate` frames a second.
// Returns an edge's ramp in frames.
__attribute__((export_name("tone_start"))) int tone_start(int rate, double frame) {
  delete g_synth;
  g_synth = new kalmir::ToneSynth(rate);
  g_synth->frames_done = static_cast<int64_t>(frame);
  return g_synth->ramp_frames;
}

// Places a start (hz > 0) or stop with its ramp centred on context frame
// `frame`. Returns how many frames later it went, its frame having been
// rendered already (0 when on time).
__attribute__((export_name("tone_edge"))) double tone_edge(double frame, int hz) {
  if (g_synth == nullptr) return 0;
  return static_cast<double>(
      kalmir::PlaceToneEdge(*g_synth, static_cast<int64_t>(frame), static_cast<uint16_t>(hz)));
}

// Renders the next `frames` frames; returns where they are in memory.
__attribute__((export_name("tone_render"))) float* tone_render(int frames) {
  if (frames > kMostFrames) frames = kMostFrames;
  for (int i = 0; i < frames; ++i) g_block[i] = 0;
  if (g_synth != nullptr) kalmir::RenderTone(*g_synth, std::span<float>(g_block, frames));
  return g_block;
}

// The context frame the next render starts at.
__attribute__((export_name("tone_frame"))) double tone_frame() {
  return g_synth == nullptr ? 0 : static_cast<double>(g_synth->frames_done);
}

}  // extern "C"
