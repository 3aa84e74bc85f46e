// The browser backend's state, in one struct, with the timing its parts
// agree on.
//
// One thread: the program runs in the page's main thread and its waits
// unwind to the browser (ASYNCIFY), which meanwhile runs the key handler and
// the animation frames. The parts, each in a file of its own:
// - web_backend: the Backend the program sees: pictures posted to the
//   timeline (platform/playback/timeline), tone requests, waits, input taken;
// - web_display: the animation frames that put what is due into the canvas;
// - web_sound: the audio context's clock, and each tone edge placed on it
//   for the tone worklet, which renders the sound on the audio thread;
// - web_input: the browser's key presses as PC key codes.
// Their JavaScript halves are the web_*.js libraries beside them.
#pragma once

#include <emscripten/emscripten.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/web/context_clock/context_clock.h"
#include "platform/playback/picture.h"
#include "platform/playback/timeline.h"
#include "platform/playback/tone_anchor.h"

namespace kalmir {

inline uint64_t ClockMicros() {
  return static_cast<uint64_t>(emscripten_get_now() * 1000.0);
}

// About how long a wait sleeps before the sound is looked after again.
inline constexpr uint64_t kWaitSliceMicros = 20'000;
// The slices vary by up to this much about it, so that in a long wait the
// looks at the audio context (one a slice) fall at every point of its
// rendering's cycle, not at a few that a steady period would beat with.
inline constexpr uint64_t kWaitSliceSpreadMicros = 8'000;
// How late the page's main thread may run behind the program's schedule
// before the schedule gives up its rhythm: a garbage collection, a layout,
// another script of the page or a browser busy elsewhere hold it up for tens
// of milliseconds, now and then for a hundred. The tones and pictures, placed
// by their stamps, keep their rhythm through it.
inline constexpr uint64_t kWebScheduleSlackMicros = 120'000;
// From a stamp to the frame that sounds it, beyond the latency the context
// reports for its own output: an edge posted as late as the schedule's
// slack still reaches the tone worklet before its frame is rendered, with
// room for the message's way to the audio thread and a render quantum.
// Fixed when the context starts, so the latency stays constant for the
// whole session.
inline constexpr uint64_t kToneLatencyBeyondOutputMicros = kWebScheduleSlackMicros + 20'000;
// In the graphics stages the program may run this far ahead of the clock:
// its pictures and tones are stamped by its schedule and played a latency
// later, so a wait whose end lies this close returns at once. The browser
// gets its turn once in kRunAheadChunkMicros rather than at each of Stage
// 1's waits of a few milliseconds, and the page costs that much less.
inline constexpr uint64_t kRunAheadMicros = 50'000;
inline constexpr uint64_t kRunAheadChunkMicros = 32'000;
// A picture reaches the screen about a refresh after the frame that puts it
// into the canvas.
inline constexpr uint64_t kRefreshMicros = 16'667;

// The sound, once the tone worklet runs.
struct WebSound {
  bool on = false;  // the context runs and the worklet is there
  int rate = 48000;
  uint64_t latency_micros = 0;  // from a stamp to the moment its edge is heard
  uint64_t output_micros = 0;   // from a frame's start to the moment it is heard
  int ramp_frames = 0;          // an edge's ramp, as the worklet's synth makes it
  ContextClock clock;
  // Each edge goes where the anchor puts it (platform/playback/tone_anchor),
  // spaced from the run of tones it belongs to, the clock's line followed
  // at silences: a change of the line's rate bends the map from there on and
  // never moves an edge placed, so the latency stays constant.
  ToneAnchor anchor;
};

// What the canvas shows.
struct WebDisplay {
  ShownScreen screen;
  bool frame_asked = false;  // an animation frame is on its way
  long frame_timer = 0;      // a timer that will ask for one, at frame_timer_at
  uint64_t frame_timer_at = 0;
  bool hidden = false;  // the page is not on the screen: no frames come
  std::vector<Posted> ready;
  std::vector<uint32_t> rgba;
  std::vector<PixelRect> drawn, rects;
  ScaleMap scale;
};

struct WebState {
  // The program's side.
  TimelinePoster poster;
  Timeline timeline;
  bool record_timeline = false;  // the page asked for the pictures' identities
  // Those not yet handed to the page: stamp (ms), identity's high and low
  // halves, three numbers a picture, handed over at each animation frame.
  std::vector<double> pictures_logged;
  uint64_t picture_latency = 0;  // a graphics picture is due this long after its stamp
  bool finished = false;         // the backend is going: no more keys
  uint64_t slice_step = 0;
  uint64_t last_stats = 0;  // when the page's counts were last written
  std::deque<InputEvent> input;

  WebDisplay display;
  WebSound sound;
};

// The backend the browser's callbacks (animation frames, timers) work for.
// A frame asked for cannot be cancelled, so it looks here and does nothing
// once the backend is gone.
extern WebState* g_web;

}  // namespace kalmir
