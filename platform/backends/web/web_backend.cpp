// The browser backend.
//
// One thread: the program runs in the page's main thread and its waits
// unwind to the browser (ASYNCIFY), which meanwhile runs the key handler and
// the animation frames. The program keeps the session's time as on the
// desktop: every picture and every start and stop of the tone is stamped
// with the monotonic clock (performance.now) as the program makes it.
// - Pictures. Show* posts the 8x8 tiles that changed (platform/playback/
//   picture), stamped. At each animation frame every change due by then is
//   applied and the tiles it touched are put into the canvas, whose bitmap
//   is the picture's own size; the page scales it to the largest 4:3
//   rectangle, pixels kept square-edged. A graphics picture is due at its
//   stamp plus the sound's latency less a refresh (it reaches the screen a
//   refresh after its frame), so picture and tone stay in step; a text
//   screen is due at once.
// - Sound. The tone is the desktop's square wave (platform/playback/
//   tone_synth), rendered here in blocks that are queued on the audio
//   context's clock, end to end, a little ahead of what it plays. Looks at
//   the context's clock give where its frame 0 lies on the page's clock and
//   how fast its frames go (context_clock); each edge goes at the frame its
//   stamp plus the tone latency maps to.
#include "platform/backends/web/web_backend.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "platform/backends/web/context_clock/context_clock.h"
#include "platform/backends/web/keys/web_keys.h"
#include "platform/playback/picture.h"
#include "platform/playback/text_renderer.h"
#include "platform/playback/tone_player.h"
#include "platform/playback/tone_synth.h"
#include "platform/playback/update_rects.h"

// The JavaScript half (web_library.js).
extern "C" {
void kalmir_web_wait(int milliseconds);             // returns after that long, or sooner on a key
void kalmir_web_wake();                             // ends a wait soon
void kalmir_web_time_of_day(int* out);              // hour, minute, second, hundredths
int kalmir_web_canvas_size(int width, int height);  // 1 when the bitmap was made anew
void kalmir_web_paint(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
void kalmir_web_audio_start();
int kalmir_web_audio_state(double* out);
void kalmir_web_audio_play(const float* samples, int frames, double when_seconds);
void kalmir_web_tone_edge(double stamp_ms, int hz, double when_seconds, int late_frames);
void kalmir_web_frame_pictures(int applied);  // for the page's counts
void kalmir_web_toggle_full_screen();
int kalmir_web_storage_dirty();
void kalmir_web_storage_persist();
void kalmir_web_storage_refresh();
void kalmir_web_session_ended(int exit_code);
}

namespace kalmir {
namespace {

uint64_t ClockMicros() {
  return static_cast<uint64_t>(emscripten_get_now() * 1000.0);
}

// About how long a wait sleeps before the sound is looked after again.
constexpr uint64_t kWaitSliceMicros = 20'000;
// The slices vary by up to this much about it, so that in a long wait the
// looks at the audio context (one a slice) fall at every point of its
// rendering's cycle, not at a few that a steady period would beat with.
constexpr uint64_t kWaitSliceSpreadMicros = 8'000;
// Sound: blocks of 1024 frames (21 ms at 48 kHz) kept queued at least 60 ms
// ahead of what the context plays, so that a main thread held up by that
// much (a timer fired late, a garbage collection) leaves no hole.
constexpr int kAudioBlockFrames = 1024;
constexpr uint64_t kAudioAheadMicros = 60'000;
// From a stamp to the moment its edge is heard, beyond the latency the
// context reports for its own output: the blocks queued ahead, one block
// more, and room to spare. Fixed when the context starts, so the latency
// stays constant for the whole session.
constexpr uint64_t kToneLatencyBeyondOutputMicros = 100'000;
// How far the clock's line may leave the anchor before the anchor follows
// it, at the next silence: above the scatter of the line (a few tenths of a
// millisecond), well below the room the blocks queued ahead leave.
constexpr double kReanchorMicros = 1'000;
// A picture reaches the screen about a refresh after the frame that puts it
// into the canvas.
constexpr uint64_t kRefreshMicros = 16'667;

struct Posted {
  uint64_t due_micros = 0;
  bool text = false;
  std::unique_ptr<CellGrid> cells;
  int cursor_column = 0, cursor_row = 0;
  PictureChange change;
};

struct Audio {
  bool on = false;  // the context runs and the synth is set up
  int rate = 48000;
  int64_t base_frame = 0;       // the context frame of the synth's frame 0
  uint64_t latency_micros = 0;  // from a stamp to the moment its edge is heard
  uint64_t output_micros = 0;   // from a frame's start to the moment it is heard
  std::unique_ptr<ToneSynth> synth;
  ContextClock clock;
  // Stamps map onto the context's frames through an anchor, a moment and
  // its frame, at the rate the context's clock runs against the page's. The
  // anchor follows each edge placed, so a change of the rate bends the map
  // from there on and never moves an edge placed: every edge keeps its
  // distance from the others in real time, and the latency stays constant.
  // The anchor comes back to the clock's line only at a silence, once it
  // has left it by more than kReanchorMicros.
  bool anchored = false;
  double anchor_micros = 0;
  double anchor_frame = 0;
  uint64_t reanchors = 0;  // times it moved after the first
  std::vector<float> block;
  uint64_t dropped_blocks = 0;  // blocks rendered too late to be queued
};

class WebBackend;
// The backend the animation frames draw for. A frame asked for cannot be
// cancelled, so it looks here and does nothing once the backend is gone.
WebBackend* g_backend = nullptr;

class WebBackend : public Backend {
 public:
  WebBackend() {
    g_backend = this;
    // The page asks for the pictures' identities (a benchmark does) before
    // the program starts.
    record_timeline_ = EM_ASM_INT({
      if (!window.kalmirRecordTimeline) return 0;
      window.kalmirPictures = [];
      return 1;
    }) != 0;
    sent_.track_identity = record_timeline_;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &KeyDown);
  }

  ~WebBackend() override {
    if (tone_on_) StopTone(ClockMicros());
    // Let the timeline play out: the pictures still due and the last tone
    // to the end of its ramp.
    uint64_t until = last_due_;
    if (audio_.on && last_tone_ != 0) {
      until = std::max(
          until, last_tone_ + audio_.latency_micros + 2 * kToneRampMicros + kAudioAheadMicros);
    }
    SleepUntil(until);
    finished_ = true;
    if (frame_timer_ != 0) emscripten_clear_timeout(frame_timer_);
    g_backend = nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  }

  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override {
    // What the form reports is shown only once any template written before
    // it is in the browser's storage: closing the tab then loses nothing.
    if (kalmir_web_storage_dirty() != 0) kalmir_web_storage_persist();
    if (showing_text_ && cells == text_shown_ && cursor_column == cursor_column_ &&
        cursor_row == cursor_row_) {
      return;
    }
    showing_text_ = true;
    text_shown_ = cells;
    cursor_column_ = cursor_column;
    cursor_row_ = cursor_row;
    Posted p = TakeSpare();
    p.due_micros = ClockMicros();
    p.text = true;
    if (p.cells == nullptr) p.cells = std::make_unique<CellGrid>();
    *p.cells = cells;
    p.cursor_column = cursor_column;
    p.cursor_row = cursor_row;
    Post(std::move(p));
  }

  void ShowPixels(const PixelSurface& surface, uint64_t at) override {
    if (surface.width <= 0 || surface.height <= 0 ||
        surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
      return;
    }
    if (showing_text_) {
      sent_ = SentPicture{};  // after the text screen the surface goes whole
      sent_.track_identity = record_timeline_;
      // A graphics stage begins: its pictures go as late after their
      // stamps as the tones are heard, less the refresh that puts them on
      // the screen. Fixed for the stage, so that the pictures keep their
      // own spacing.
      if (const uint64_t heard = HeardLatency(); heard > kRefreshMicros) {
        SetPictureLatency(heard - kRefreshMicros);
      }
    }
    showing_text_ = false;
    Posted p = TakeSpare();
    p.due_micros = at + picture_latency_;
    p.text = false;
    if (!DiffSent(sent_, surface.pixels.data(), surface.width, surface.height, surface.palette,
                  p.change, &surface.touched) &&
        !p.change.whole) {
      spare_.push_back(std::move(p));
      return;
    }
    if (record_timeline_) {
      // For the benchmark, which looks for each picture on the screen.
      EM_ASM({ window.kalmirPictures.push([$0, $1, $2]); }, static_cast<double>(at) / 1000.0,
             static_cast<double>(sent_.identity >> 32),
             static_cast<double>(sent_.identity & 0xFFFFFFFFu));
    }
    Post(std::move(p));
  }

  Adapter DetectAdapter() override { return Adapter::kEgaVga; }

  std::optional<InputEvent> PollInput() override {
    if (input_.empty()) return std::nullopt;
    const InputEvent event = input_.front();
    // A line ended by Enter may name a template file: the storage is read
    // afresh first, so what another tab stored meanwhile is found.
    if (event.kind == InputEvent::Kind::kKey && event.code == kEnterCode) {
      kalmir_web_storage_refresh();
    }
    input_.pop_front();
    return event;
  }

  void WaitForInput() override {
    while (input_.empty()) {
      PumpAudio();
      kalmir_web_wait(static_cast<int>(NextSlice() / 1000));
    }
  }

  uint64_t MonotonicMicros() override { return ClockMicros(); }

  void SleepUntil(uint64_t deadline) override {
    while (true) {
      PumpAudio();
      const uint64_t now = ClockMicros();
      if (now >= deadline) return;
      const uint64_t left = std::min(deadline - now, NextSlice());
      // Timers count whole milliseconds; a last fraction is waited as 0,
      // which still hands the browser its turn.
      kalmir_web_wait(static_cast<int>(left / 1000));
    }
  }

  TimeOfDay Now() override {
    int t[4] = {};
    kalmir_web_time_of_day(t);
    return {static_cast<uint16_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<uint16_t>(t[2]),
            static_cast<uint16_t>(t[3])};
  }

  void StartTone(uint16_t hz, uint64_t at) override { RequestTone(hz, at); }
  void StopTone(uint64_t at) override { RequestTone(0, at); }

 private:
  static constexpr uint8_t kEnterCode = 13;

  // The next wait's slice: kWaitSliceMicros give or take half the spread, in
  // a pattern of whole milliseconds (the browser's timers count no finer).
  uint64_t NextSlice() {
    slice_step_ = (slice_step_ + 5) % 9;  // 0, 5, 1, 6, 2, 7, 3, 8, 4, ...
    return kWaitSliceMicros - kWaitSliceSpreadMicros / 2 + slice_step_ * 1'000;
  }

  // --- Keys ---------------------------------------------------------------

  static EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* e, void* user) {
    auto& self = *static_cast<WebBackend*>(user);
    if (self.finished_) return EM_FALSE;
    // The first key is the user's gesture that lets the page make sound.
    kalmir_web_audio_start();
    const WebKeyAction action = TranslateWebKey(
        e->key, e->code,
        {.shift = e->shiftKey != 0, .ctrl = e->ctrlKey != 0, .alt = e->altKey != 0});
    switch (action.kind) {
      case WebKeyAction::Kind::kEvent:
        self.input_.push_back(action.event);
        kalmir_web_wake();
        return EM_TRUE;  // the program's key, not the browser's shortcut
      case WebKeyAction::Kind::kToggleFullScreen:
        if (e->repeat == 0) kalmir_web_toggle_full_screen();
        return EM_TRUE;
      case WebKeyAction::Kind::kNone:
        break;
    }
    // Ctrl and Alt combinations the program has no use for are still kept
    // from the browser where it lets the page, so that a slip of the finger
    // does not leave the session; plain keys (F-keys aside) stay the browser's.
    return (e->ctrlKey != 0 || e->altKey != 0) ? EM_TRUE : EM_FALSE;
  }

  // --- Pictures -----------------------------------------------------------

  Posted TakeSpare() {
    if (spare_.empty()) return Posted{};
    Posted p = std::move(spare_.back());
    spare_.pop_back();
    return p;
  }

  void Post(Posted&& p) {
    last_due_ = p.due_micros;
    timeline_.push_back(std::move(p));
    WantFrames(ClockMicros());
  }

  // Animation frames are asked for only when something is due: the browser
  // draws each frame asked for (composites the page, at a cost of its own
  // even with nothing changed), so between pictures, and between blinks of
  // the text cursor, the page asks for none. A picture or blink due later
  // asks for its frame from a timer, a refresh before it is due.
  void WantFrames(uint64_t now) {
    if (frame_asked_) return;
    uint64_t next = timeline_.empty() ? UINT64_MAX : timeline_.front().due_micros;
    if (text_ && picture_.width != 0) {
      next = std::min(next, (now / kCursorBlinkMicros + 1) * kCursorBlinkMicros);
    }
    if (next == UINT64_MAX) return;
    if (next <= now + kRefreshMicros) {
      if (frame_timer_ != 0) emscripten_clear_timeout(frame_timer_);
      frame_timer_ = 0;
      frame_asked_ = true;
      emscripten_request_animation_frame(&Frame, nullptr);
      return;
    }
    const uint64_t ask_at = next - kRefreshMicros;
    if (frame_timer_ != 0 && frame_timer_at_ <= ask_at) return;
    if (frame_timer_ != 0) emscripten_clear_timeout(frame_timer_);
    frame_timer_at_ = ask_at;
    frame_timer_ = emscripten_set_timeout(&FrameTimer, static_cast<double>(ask_at - now) / 1000.0,
                                          nullptr);
  }

  static void FrameTimer(void*) {
    if (g_backend == nullptr) return;
    g_backend->frame_timer_ = 0;
    g_backend->WantFrames(ClockMicros());
  }

  void DrawText() {
    glyphs_.resize(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextIndices(cells_, cursor_column_shown_, cursor_row_shown_, blink_, glyphs_.data(),
                      kTextPixelWidth);
    DiffPicture(picture_, glyphs_.data(), kTextPixelWidth, kTextPixelHeight, kTextPalette,
                scratch_);
  }

  void Apply(const Posted& posted) {
    if (posted.text) {
      text_ = true;
      cells_ = *posted.cells;
      cursor_column_shown_ = posted.cursor_column;
      cursor_row_shown_ = posted.cursor_row;
      DrawText();
    } else {
      text_ = false;
      ApplyChange(picture_, posted.change);
    }
  }

  static EM_BOOL Frame(double time_ms, void*) {
    if (g_backend == nullptr) return EM_FALSE;
    g_backend->frame_asked_ = false;
    g_backend->OnFrame(static_cast<uint64_t>(time_ms * 1000.0));
    g_backend->WantFrames(ClockMicros());
    return EM_FALSE;
  }

  void OnFrame(uint64_t now) {
    // The animation frame's time is when the frame began; what is due by
    // the time it is drawn goes into it.
    now = std::max(now, ClockMicros());
    int applied = 0;
    while (!timeline_.empty() && timeline_.front().due_micros <= now) {
      Apply(timeline_.front());
      spare_.push_back(std::move(timeline_.front()));
      timeline_.pop_front();
      ++applied;
    }
    if (applied > 0) kalmir_web_frame_pictures(applied);
    const BlinkPhase phase = BlinkPhaseAt(now);
    if (text_ &&
        (phase.cursor_on != blink_.cursor_on || phase.characters_on != blink_.characters_on)) {
      blink_ = phase;
      if (picture_.width != 0) DrawText();
    }
    Paint();
    PumpAudio();
  }

  void Paint() {
    if (picture_.width == 0) return;
    if (kalmir_web_canvas_size(picture_.width, picture_.height) != 0) MarkAllChanged(picture_);
    if (!AnyChanged(picture_)) return;
    rgba_.resize(static_cast<size_t>(picture_.width) * picture_.height);
    // ImageData's bytes are R, G, B, A: as a little-endian word, A B G R.
    std::array<uint32_t, 16> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
      const Rgb c = picture_.palette[i];
      colours[i] = 0xFF000000u | (uint32_t{c.b} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.r};
    }
    drawn_.clear();
    DrawChangedTiles(picture_, colours, rgba_.data(), picture_.width, picture_.width,
                     picture_.height, drawn_, scale_);
    // Runs of tiles that continue the one above (a tunnel's sides) are put
    // in one go.
    JoinUpdateRects(drawn_, rects_);
    const auto* bytes = reinterpret_cast<const uint8_t*>(rgba_.data());
    for (const PixelRect& r : rects_) {
      kalmir_web_paint(bytes, picture_.width, picture_.height, r.x, r.y, r.w, r.h);
    }
  }

  // --- Sound --------------------------------------------------------------

  // A start (hz > 0) or stop of the tone at `at`, the program's stamp.
  void RequestTone(uint16_t hz, uint64_t at) {
    // A start at the very stamp of the stop before it (tones back to back)
    // continues one sound: there is no silence there to move the anchor in.
    const bool from_silence = !tone_on_ && hz != 0 && !(last_tone_ != 0 && at == last_tone_);
    tone_on_ = hz != 0;
    last_tone_ = at;
    if (!audio_.on) {
      PumpAudio();
      if (!audio_.on) return;  // no sound yet: nothing to keep in step with
    }
    PlaceEdge({at, hz}, from_silence);
    PumpAudio();
  }

  // Places an edge; one that starts a tone from silence may first move the
  // anchor, never one inside a tone, so no tone changes length.
  void PlaceEdge(const ToneRequest& r, bool from_silence) {
    Audio& a = audio_;
    // The edge is heard an output latency after its frame begins to play.
    const double heard = static_cast<double>(r.at_micros + a.latency_micros - a.output_micros);
    const double nominal_frames_per_micro = a.rate / 1e6;
    const double line = (heard - ContextOrigin(a.clock, heard)) * nominal_frames_per_micro;
    const double frames_per_micro = nominal_frames_per_micro * (1 - a.clock.slope);
    // An anchor never lies among the frames already queued: the edge that
    // sets it would be late, and the edges after it with it.
    const double first_free =
        static_cast<double>(a.base_frame + a.synth->frames_done + a.synth->ramp_frames);
    double frame = a.anchor_frame + (heard - a.anchor_micros) * frames_per_micro;
    if (!a.anchored) {
      a.anchored = true;
      frame = std::max(line, first_free);
    } else if (from_silence && (std::fabs(line - frame) > kReanchorMicros * frames_per_micro ||
                                frame < first_free)) {
      ++a.reanchors;
      frame = std::max(line, first_free);
    }
    a.anchor_micros = heard;
    a.anchor_frame = frame;
    const int64_t late = PlaceToneEdge(*a.synth, std::llround(frame) - a.base_frame, r.hz);
    const double placed =
        static_cast<double>(a.synth->edges.back().frame + a.synth->ramp_frames / 2 + a.base_frame);
    kalmir_web_tone_edge(static_cast<double>(r.at_micros) / 1000.0, r.hz, placed / a.rate,
                         static_cast<int>(late));
  }

  // The graphics pictures go this long after their stamps (the page's
  // counts show it to the benchmark).
  void SetPictureLatency(uint64_t micros) {
    picture_latency_ = micros;
    EM_ASM({ window.kalmirStats.picture_latency_us = $0; }, static_cast<double>(micros));
  }

  // How long after its stamp an edge placed now is heard, by the context's
  // output timestamps: the latency the edges are placed at, less the output
  // latency the context reported, plus the time from a frame's place on the
  // clock's line to the moment the context says it is heard. 0 while
  // either is not known yet.
  uint64_t HeardLatency() const {
    const Audio& a = audio_;
    if (!a.on) return 0;
    const double at = static_cast<double>(ClockMicros() + a.latency_micros - a.output_micros);
    const double output = ContextOutputMicros(a.clock, at);
    if (output <= 0) return 0;
    return a.latency_micros - a.output_micros + static_cast<uint64_t>(output);
  }

  // Keeps the context's queue of blocks filled and the clock's map current.
  void PumpAudio() {
    // rate, currentTime, output timestamp (context, page), output latency
    double state[5] = {};
    if (kalmir_web_audio_state(state) == 0) return;
    Audio& a = audio_;
    const int rate = static_cast<int>(state[0]);
    const auto now_frame = static_cast<int64_t>(state[1] * rate);
    if (!a.on) {
      a.on = true;
      a.rate = rate;
      a.synth = std::make_unique<ToneSynth>(rate);
      a.block.resize(kAudioBlockFrames);
      a.base_frame = now_frame + rate / 100;
      a.output_micros = static_cast<uint64_t>(std::max(0.0, state[4]) * 1e6);
      a.latency_micros = (a.output_micros + kToneLatencyBeyondOutputMicros + 999) / 1000 * 1000;
      SetPictureLatency(a.latency_micros - kRefreshMicros);
      EM_ASM({ window.kalmirStats.tone_latency_us = $0; }, static_cast<double>(a.latency_micros));
    }
    LookAtContext(a.clock, static_cast<double>(ClockMicros()), state[1] * 1e6);
    if (state[3] > 0) HearContext(a.clock, state[2] * 1e6, state[3] * 1000.0);
    // For the page's counts (the benchmark reads them).
    EM_ASM(
        {
          window.kalmirStats.reanchors = $0;
          window.kalmirStats.clock_ppm = $1;
          window.kalmirStats.clock_restarts = $2;
          window.kalmirStats.dropped_blocks = $3;
        },
        static_cast<double>(a.reanchors), a.clock.slope * 1e6, static_cast<double>(a.clock.restarts),
        static_cast<double>(a.dropped_blocks));
    const int64_t ahead = static_cast<int64_t>(kAudioAheadMicros) * rate / 1'000'000;
    while (a.base_frame + a.synth->frames_done < now_frame + ahead) {
      const int64_t start = a.base_frame + a.synth->frames_done;
      RenderTone(*a.synth, a.block);
      if (start < now_frame) {
        ++a.dropped_blocks;  // its time has passed: the context cannot play it
        continue;
      }
      kalmir_web_audio_play(a.block.data(), kAudioBlockFrames, static_cast<double>(start) / rate);
    }
  }

  // The program's side.
  bool showing_text_ = false;
  CellGrid text_shown_{};
  int cursor_column_ = 0, cursor_row_ = 0;
  SentPicture sent_;
  bool record_timeline_ = false;
  uint64_t picture_latency_ = 0;
  uint64_t last_due_ = 0;
  uint64_t last_tone_ = 0;
  bool tone_on_ = false;
  bool finished_ = false;
  uint64_t slice_step_ = 0;
  std::deque<InputEvent> input_;
  std::deque<Posted> timeline_;
  std::vector<Posted> spare_;

  // What the canvas shows.
  Picture picture_;
  bool text_ = true;
  bool frame_asked_ = false;  // an animation frame is on its way
  long frame_timer_ = 0;      // a timer that will ask for one, at frame_timer_at_
  uint64_t frame_timer_at_ = 0;
  CellGrid cells_{};
  int cursor_column_shown_ = 0, cursor_row_shown_ = 0;
  BlinkPhase blink_;
  std::vector<uint8_t> glyphs_;
  PictureChange scratch_;
  std::vector<uint32_t> rgba_;
  std::vector<PixelRect> drawn_, rects_;
  ScaleMap scale_;

  Audio audio_;
};

}  // namespace

std::unique_ptr<Backend> CreateWebBackend() {
  return std::make_unique<WebBackend>();
}

void ReportWebSessionEnded(int exit_code) {
  kalmir_web_session_ended(exit_code);
}

}  // namespace kalmir
