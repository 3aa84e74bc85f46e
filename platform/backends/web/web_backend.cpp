// The browser backend as the program sees it.
//
// The program keeps the session's time as on the desktop: every picture and
// every start and stop of the tone is stamped with the monotonic clock
// (performance.now) as the program makes it.
// - Pictures go to the timeline as the tiles that changed; the animation
//   frames put what is due into the canvas (web_display). A graphics
//   picture is due at its stamp plus the sound's latency less a refresh (it
//   reaches the screen a refresh after its frame), so picture and tone stay
//   in step; a text screen is due at once.
// - Each tone edge goes to the tone worklet at once, with the context frame
//   its stamp plus the tone latency maps to (web_sound).
// - A wait hands the browser its turn in slices, looking after the sound
//   and, while the page is hidden, the timeline between them. In the
//   graphics stages the program runs a little ahead of the clock, so that
//   Stage 1's waits of a few milliseconds hand over the browser's turn once
//   in a while rather than each time.
#include "platform/backends/web/web_backend.h"

#include <emscripten/eventloop.h>

#include <algorithm>
#include <memory>

#include "platform/backends/web/web_calls.h"
#include "platform/backends/web/web_display.h"
#include "platform/backends/web/web_input.h"
#include "platform/backends/web/web_sound.h"
#include "platform/backends/web/web_state.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {

WebState* g_web = nullptr;

namespace {

constexpr uint8_t kEnterCode = 13;

class WebBackend : public Backend {
 public:
  WebBackend() {
    g_web = &s_;
    // The page asks for the pictures' identities (a benchmark does) before
    // the program starts.
    // clang-format off
    s_.record_timeline = EM_ASM_INT({
      if (!window.kalmirRecordTimeline) return 0;
      window.kalmirPictures = [];
      return 1;
    }) != 0;
    // clang-format on
    s_.poster.track_identity = s_.record_timeline;
    StartInput(s_);
  }

  ~WebBackend() override {
    if (s_.poster.tone_on) StopTone(ClockMicros());
    // Let the timeline play out: the pictures still due and the last tone
    // to the end of its ramp.
    WaitUntil(PlayedOutAt(s_.timeline, s_.poster, s_.sound.on ? s_.sound.latency_micros : 0));
    s_.finished = true;
    if (s_.display.frame_timer != 0) emscripten_clear_timeout(s_.display.frame_timer);
    g_web = nullptr;
    StopInput();
  }

  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override {
    // What the form reports is shown only once any template written before
    // it is in the browser's storage: closing the tab then loses nothing.
    if (kalmir_web_storage_dirty() != 0) kalmir_web_storage_persist();
    Posted p = TakeSpare(s_.timeline);
    if (!PostText(s_.poster, cells, cursor_column, cursor_row, ClockMicros(), p)) {
      GiveBack(s_.timeline, std::move(p));
      return;
    }
    PostToTimeline(std::move(p));
  }

  void ShowPixels(const PixelSurface& surface, uint64_t at) override {
    if (StartsGraphics(s_.poster)) {
      // A graphics stage begins: its pictures go as late after their
      // stamps as the tones are heard, less the refresh that puts them on
      // the screen. Fixed for the stage, so that the pictures keep their
      // own spacing.
      if (const uint64_t heard = HeardLatency(s_); heard > kRefreshMicros) {
        SetPictureLatency(s_, heard - kRefreshMicros);
      }
    }
    Posted p = TakeSpare(s_.timeline);
    if (!PostPicture(s_.poster, surface, at + s_.picture_latency, p)) {
      GiveBack(s_.timeline, std::move(p));
      return;
    }
    if (s_.record_timeline) {
      // For the benchmark, which looks for each picture on the screen.
      const uint64_t identity = s_.poster.graphics_sent.identity;
      s_.pictures_logged.insert(s_.pictures_logged.end(),
                                {static_cast<double>(at) / 1000.0,
                                 static_cast<double>(identity >> 32),
                                 static_cast<double>(identity & 0xFFFFFFFFu)});
    }
    PostToTimeline(std::move(p));
  }

  Adapter DetectAdapter() override { return Adapter::kEgaVga; }

  std::optional<InputEvent> PollInput() override {
    if (s_.input.empty()) return std::nullopt;
    const InputEvent event = s_.input.front();
    // A line ended by Enter may name a template file: the storage is read
    // afresh first, so what another tab stored meanwhile is found.
    if (event.kind == InputEvent::Kind::kKey && event.code == kEnterCode) {
      kalmir_web_storage_refresh();
    }
    s_.input.pop_front();
    return event;
  }

  void WaitForInput() override {
    while (s_.input.empty()) {
      LookAfter(ClockMicros());
      kalmir_web_wait(static_cast<int>(NextSlice() / 1000));
    }
  }

  uint64_t MonotonicMicros() override { return ClockMicros(); }

  void SleepUntil(uint64_t deadline) override {
    if (!s_.poster.showing_text) {
      // A graphics stage: the program runs ahead of the clock by up to
      // kRunAheadMicros, and once that far ahead, sleeps a chunk before it
      // goes on.
      const uint64_t now = ClockMicros();
      if (deadline <= now + kRunAheadMicros) return;
      deadline = deadline - kRunAheadMicros + kRunAheadChunkMicros;
    }
    WaitUntil(deadline);
  }

  TimeOfDay Now() override {
    int t[4] = {};
    kalmir_web_time_of_day(t);
    return {static_cast<uint16_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<uint16_t>(t[2]),
            static_cast<uint16_t>(t[3])};
  }

  void StartTone(uint16_t hz, uint64_t at) override { RequestTone(hz, at); }
  void StopTone(uint64_t at) override { RequestTone(0, at); }

  uint64_t ScheduleSlackMicros() const override { return kWebScheduleSlackMicros; }

  void ScheduleMoved(uint64_t, uint64_t) override {
    // For the page's counts: the rhythm given up (a main thread held up
    // longer than the slack).
    EM_ASM({ window.kalmirStats.schedule_moves = (window.kalmirStats.schedule_moves || 0) + 1; });
  }

 private:
  // The next wait's slice: kWaitSliceMicros give or take half the spread, in
  // a pattern of whole milliseconds (the browser's timers count no finer).
  uint64_t NextSlice() {
    s_.slice_step = (s_.slice_step + 5) % 9;  // 0, 5, 1, 6, 2, 7, 3, 8, 4, ...
    return kWaitSliceMicros - kWaitSliceSpreadMicros / 2 + s_.slice_step * 1'000;
  }

  // Between the slices of a wait: the sound's clock, and the timeline while
  // no animation frame takes it.
  void LookAfter(uint64_t now) {
    PumpSound(s_);
    KeepUpHidden(s_, now);
  }

  // Sleeps until the clock reaches `deadline`, in slices.
  void WaitUntil(uint64_t deadline) {
    while (true) {
      const uint64_t now = ClockMicros();
      LookAfter(now);
      if (now >= deadline) return;
      const uint64_t left = std::min(deadline - now, NextSlice());
      // Timers count whole milliseconds; a last fraction is waited as 0,
      // which still hands the browser its turn.
      kalmir_web_wait(static_cast<int>(left / 1000));
    }
  }

  void PostToTimeline(Posted&& p) {
    Post(s_.timeline, std::move(p));
    WantFrames(s_, ClockMicros());
  }

  // A start (hz > 0) or stop of the tone at `at`, the program's stamp.
  void RequestTone(uint16_t hz, uint64_t at) {
    NoteTone(s_.poster, hz, at);
    // No sound yet: nothing to keep in step with.
    if (!s_.sound.on && !PumpSound(s_)) return;
    PlaceEdge(s_, hz, at);
  }

  WebState s_;
};

}  // namespace

std::unique_ptr<Backend> CreateWebBackend() {
  return std::make_unique<WebBackend>();
}

void ReportWebSessionEnded(int exit_code) {
  kalmir_web_session_ended(exit_code);
}

}  // namespace kalmir
