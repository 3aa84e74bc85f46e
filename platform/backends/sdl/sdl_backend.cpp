// The desktop backend.
//
// The program's thread keeps the session's time: every picture it shows and
// every start and stop of the tone is stamped with the monotonic clock at the
// moment the program does it. The rest plays that timeline back:
// - Pictures. Show* compares what the program shows with what it showed last
//   and posts the 8x8 tiles that changed (platform/picture), stamped. The
//   display thread, which owns the window and the event queue, presents at
//   display refreshes: at each one it applies every change due by then and
//   redraws just the tiles they touched into the window's framebuffer, which
//   it pushes with update rectangles. A graphics picture is due at its stamp
//   plus the sound's latency, so picture and tone stay in step; a text screen
//   is due at once, so typing shows within a refresh.
// - Sound. SDL's audio thread asks for blocks of frames; platform/tone_player
//   places each tone edge at the frame its stamp maps to through a
//   delay-locked loop on the count of frames delivered.
// Closing waits until the timeline has played out, the last tone included.
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/host/local_time.h"
#include "platform/playback/picture.h"
#include "platform/backends/sdl/sdl_keys.h"
#include "platform/playback/text_renderer.h"
#include "platform/playback/tone_player.h"

namespace kalmir {
namespace {

uint64_t ClockMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::chrono::steady_clock::time_point ClockPoint(uint64_t micros) {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(micros));
}

// How often the display thread looks at the event queue when nothing else
// wakes it: in text mode often enough that typing shows without a noticeable
// delay; in graphics only a closed window or a key between two cycles
// matters.
constexpr uint64_t kTextEventPollMicros = 8000;
constexpr uint64_t kGraphicsEventPollMicros = 25000;
// The window's size when not full-screen.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

// Sound: 48 kHz, blocks of 1024 frames (21 ms).
constexpr int kAudioRate = 48000;
constexpr int kAudioFrames = 1024;
// What a PulseAudio server (or PipeWire's) is asked to hold of the stream:
// SDL asks for a single block, and with so little a callback that a busy
// machine holds up leaves a hole. With this much buffered, a callback can
// run tens of milliseconds late without the stream running dry.
constexpr const char* kPulseLatencyMsec = "150";
constexpr uint64_t kPulseLatencyMicros = 150'000;
// From a stamp to the moment the lower edge of the device's requests reaches
// the frame that sounds it: a block, with room to spare.
constexpr uint64_t kToneLatencyMicros = 40'000;
// A graphics picture is due this long after its stamp. Measured through
// PulseAudio, a tone is heard about 95 ms after the lower edge reaches its
// frame, and a picture reaches the screen about 12 ms after it is due (the
// wait for a refresh and the present): so a picture shows as its tone sounds.
constexpr uint64_t kPictureLatencyMicros = kToneLatencyMicros + 83'000;

// One picture of the timeline, as the program showed it.
struct Posted {
  uint64_t due_micros = 0;  // when the display is to show it
  bool text = false;
  // A text screen. Held by pointer: pictures are moved between the threads
  // several hundred times a second, and moving these 4000 bytes would copy them.
  std::unique_ptr<CellGrid> cells;
  int cursor_column = 0, cursor_row = 0;
  PictureChange change;  // a graphics picture: the tiles that changed
};

// The timeline log, kept when asked for: what the program did, stamped, and
// what the display and the sound device did with it.
class TimelineLog {
 public:
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
  }
  ~TimelineLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool on() const { return file_ != nullptr; }
  template <typename... Args>
  void Line(const char* format, Args... args) {
    if (file_ == nullptr) return;
    std::lock_guard lock(mutex_);
    std::fprintf(file_, format, args...);
    std::fputc('\n', file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

struct SdlState {
  SdlBackendOptions options;
  TimelineLog log;

  // --- Shared between the threads, under `mutex` ---
  std::mutex mutex;
  std::condition_variable display_wake;         // a picture was posted, or stop
  std::condition_variable program_wake;         // input arrived, or the window closed
  std::deque<Posted> timeline;                  // pictures not yet shown, in order
  std::vector<Posted> spare;                    // shown ones, kept for their buffers
  uint64_t posts = 0;                           // pictures posted so far
  bool stop = false;                            // the display thread is to end
  std::deque<InputEvent> input;                 // translated events, oldest first
  bool closed = false;                          // the user closed the window
  std::atomic<uint64_t> refresh_micros{16667};  // one refresh of the display
  uint64_t picture_latency = 0;                 // for graphics pictures

  // --- The program's thread only ---
  bool showing_text = false;  // the text screen was shown last
  CellGrid text_shown{};
  int cursor_column = 0, cursor_row = 0;
  SentPicture graphics_sent;  // what was last posted of the graphics surface
  uint64_t last_due = 0;      // when the last posted picture is due
  uint64_t last_tone = 0;     // stamp of the last tone request
  bool tone_on = false;

  // --- The display thread only ---
  SDL_Window* window = nullptr;
  bool full_screen = true;
  bool swallow_text = false;  // the last event was a key press whose text is to be dropped
  std::thread display_thread;

  // --- Sound ---
  SDL_AudioDeviceID audio = 0;  // 0 when there is no sound device
  int audio_channels = 1;
  int audio_rate = kAudioRate;
  int audio_frames = kAudioFrames;
  std::mutex tone_mutex;                   // guards `tone_requests`
  std::vector<ToneRequest> tone_requests;  // for the next callback
  std::vector<ToneRequest> tone_taken;     // the callback's own copy
  std::vector<float> tone_block;           // the callback's mono frames
  std::unique_ptr<TonePlayer> player;      // the audio thread's
  // What the audio thread saw, for the timeline log.
  std::atomic<uint64_t> callbacks{0};
  std::atomic<int64_t> earliest_micros{INT64_MAX};  // least a request came after the lower edge
  std::atomic<int64_t> latest_micros{0};            // most it came after it
};

// ---------------------------------------------------------------------------
// Sound

void AudioCallback(void* user, Uint8* stream, int length) {
  SdlState& s = *static_cast<SdlState*>(user);
  const uint64_t now = ClockMicros();
  {
    std::lock_guard lock(s.tone_mutex);
    s.tone_taken.swap(s.tone_requests);
  }
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int frames = length / static_cast<int>(sizeof(int16_t)) / s.audio_channels;
  s.tone_block.resize(static_cast<size_t>(frames));
  PlayToneBlock(*s.player, s.tone_taken, now, s.tone_block);
  s.tone_taken.clear();
  for (int i = 0; i < frames; ++i) {
    const auto sample = static_cast<int16_t>(std::lround(s.tone_block[i] * 32767.0f));
    for (int c = 0; c < s.audio_channels; ++c) *out++ = sample;
  }
  s.callbacks.fetch_add(1, std::memory_order_relaxed);
  // How far requests come after the clock's lower edge: never before it,
  // and as late as the machine makes them.
  const SampleClock& clock = s.player->clock;
  if (clock.lows.size() >= kSegmentsForSlope) {
    const double frame = static_cast<double>(s.player->synth.frames_done - frames);
    const auto after =
        static_cast<int64_t>(static_cast<double>(now) - SampleClockMicros(clock, frame));
    if (after < s.earliest_micros.load(std::memory_order_relaxed)) s.earliest_micros = after;
    if (after > s.latest_micros.load(std::memory_order_relaxed)) s.latest_micros = after;
  }
}

// Opens the sound device if there is one; the program runs silently if not.
void OpenAudio(SdlState& s) {
  // SDL asks PulseAudio to buffer a single block; libpulse takes a larger
  // buffer from its environment. A value the user set stays.
  setenv("PULSE_LATENCY_MSEC", kPulseLatencyMsec, 0);
  // The audio thread asks for real-time scheduling where the system grants
  // it (RealtimeKit on a desktop), as sound servers' own threads do: a
  // callback held up by a busy machine is what leaves holes in the sound.
  // Its work is a few microseconds a block.
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioFrames;
  want.callback = AudioCallback;
  want.userdata = &s;
  SDL_AudioSpec have{};
  s.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (s.audio == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  s.audio_channels = have.channels;
  s.audio_rate = have.freq;
  s.audio_frames = have.samples;
  s.player = std::make_unique<TonePlayer>(have.freq, kToneLatencyMicros);
  s.tone_requests.reserve(256);
  s.tone_taken.reserve(256);
  s.tone_block.reserve(static_cast<size_t>(have.samples));
  // The stream runs from now on, silent between tones: a sound server takes
  // a second or more to start playing a new stream, and by the first tone
  // the sample clock has locked.
  SDL_PauseAudioDevice(s.audio, 0);
}

void CloseAudio(SdlState& s) {
  if (s.audio == 0) return;
  SDL_CloseAudioDevice(s.audio);
  s.audio = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (s.log.on()) {
    s.log.Line(
        "audio rate %d block %d callbacks %llu late_edges %llu worst_late_frames %lld "
        "after_edge_us %lld to %lld relocks %llu device_runs_fast_ppm %+.1f",
        s.audio_rate, s.audio_frames, static_cast<unsigned long long>(s.callbacks.load()),
        static_cast<unsigned long long>(s.player->late_edges),
        static_cast<long long>(s.player->worst_late_frames),
        static_cast<long long>(s.earliest_micros.load()),
        static_cast<long long>(s.latest_micros.load()),
        static_cast<unsigned long long>(s.player->clock.relocks),
        -s.player->clock.slope / (s.player->clock.nominal + s.player->clock.slope) * 1e6);
  }
}

// ---------------------------------------------------------------------------
// The display thread

// The largest 4:3 rectangle centred in the output: the PC's screen shape,
// whatever the mode's pixel count.
SDL_Rect AspectRect(int output_width, int output_height) {
  int width = output_width;
  int height = output_width * 3 / 4;
  if (height > output_height) {
    height = output_height;
    width = output_height * 4 / 3;
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

void UpdateRefresh(SdlState& s) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(s.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    s.refresh_micros = 1000000 / static_cast<uint64_t>(mode.refresh_rate);
  }
}

void SetFullScreen(SdlState& s, bool on) {
  if (on) {
    // Cover the desktop as a plain window first, for want of a window manager.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(s.window)), &bounds) == 0) {
      SDL_SetWindowPosition(s.window, bounds.x, bounds.y);
      SDL_SetWindowSize(s.window, bounds.w, bounds.h);
    }
  }
  if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  s.full_screen = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  if (!on) {
    SDL_SetWindowSize(s.window, kWindowWidth, kWindowHeight);
    SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

// Handles the pending SDL events. Returns whether the whole window must be
// drawn again (its size changed, or it was uncovered).
bool PumpEvents(SdlState& s) {
  bool redraw = false;
  std::vector<InputEvent> events;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // The text of a key press follows its SDL_KEYDOWN at once; only that text
    // is dropped, not text that comes later on its own (an input method's).
    const bool swallow_text = s.swallow_text && e.type == SDL_TEXTINPUT;
    s.swallow_text = false;
    switch (e.type) {
      case SDL_QUIT:
        events.push_back({.kind = InputEvent::Kind::kQuit});
        break;
      case SDL_KEYDOWN: {
        const KeyAction action = TranslateKeyDown(e.key.keysym.sym, e.key.keysym.mod);
        s.swallow_text = action.swallow_text;
        if (action.kind == KeyAction::Kind::kEvent) events.push_back(action.event);
        if (action.kind == KeyAction::Kind::kToggleFullScreen && e.key.repeat == 0) {
          SetFullScreen(s, !s.full_screen);
          redraw = true;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (!swallow_text) TranslateText(e.text.text, events);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) UpdateRefresh(s);
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          redraw = true;
        }
        break;
      default:
        break;
    }
  }
  if (!events.empty()) {
    std::lock_guard lock(s.mutex);
    for (const InputEvent& event : events) {
      if (event.kind == InputEvent::Kind::kQuit) s.closed = true;
      s.input.push_back(event);
    }
    s.program_wake.notify_all();
  }
  return redraw;
}

// What the window shows, and how it gets there.
struct Screen {
  Picture picture;  // the text screen's glyphs or the graphics surface, at its own size
  bool text = true;
  CellGrid cells{};  // the text screen shown, for redrawing as the cursor blinks
  int cursor_column = 0, cursor_row = 0;
  BlinkPhase blink;
  std::vector<uint8_t> glyphs;  // the text screen drawn, kTextPixelWidth x kTextPixelHeight
  PictureChange scratch;
  bool redraw_all = true;          // the whole window is to be drawn
  SDL_Surface* staging = nullptr;  // for a framebuffer that is not 32 bits a pixel
  std::vector<PixelRect> drawn;
  std::vector<SDL_Rect> rects;
  ScaleMap scale;  // DrawChangedTiles's
};

void DrawText(Screen& screen) {
  screen.glyphs.resize(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextIndices(screen.cells, screen.cursor_column, screen.cursor_row, screen.blink,
                    screen.glyphs.data(), kTextPixelWidth);
  DiffPicture(screen.picture, screen.glyphs.data(), kTextPixelWidth, kTextPixelHeight, kTextPalette,
              screen.scratch);
}

void Apply(Screen& screen, const Posted& posted) {
  if (posted.text) {
    screen.text = true;
    screen.cells = *posted.cells;
    screen.cursor_column = posted.cursor_column;
    screen.cursor_row = posted.cursor_row;
    DrawText(screen);
  } else {
    screen.text = false;
    ApplyChange(screen.picture, posted.change);
  }
}

// Draws what changed into the window's framebuffer and pushes it to the
// screen. Returns whether anything was pushed.
bool Present(SdlState& s, Screen& screen) {
  SDL_Surface* out = SDL_GetWindowSurface(s.window);
  if (out == nullptr || screen.picture.width == 0) return false;
  const SDL_Rect target = AspectRect(out->w, out->h);
  if (target.w <= 0 || target.h <= 0) return false;
  if (screen.redraw_all) {
    SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    MarkAllChanged(screen.picture);
  }
  if (!AnyChanged(screen.picture)) return false;

  screen.drawn.clear();
  const bool direct = out->format->BytesPerPixel == 4;
  std::array<uint32_t, 16> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb c = screen.picture.palette[i];
    colours[i] = direct ? SDL_MapRGB(out->format, c.r, c.g, c.b) : PackArgb(c);
  }
  if (direct) {
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
    const int pitch = out->pitch / 4;
    auto* pixels = static_cast<uint32_t*>(out->pixels) + target.y * pitch + target.x;
    DrawChangedTiles(screen.picture, colours, pixels, pitch, target.w, target.h, screen.drawn,
                     screen.scale);
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
  } else {
    // Another pixel format: draw in 32 bits and let SDL convert what changed.
    if (screen.staging == nullptr || screen.staging->w != target.w ||
        screen.staging->h != target.h) {
      SDL_FreeSurface(screen.staging);
      screen.staging =
          SDL_CreateRGBSurfaceWithFormat(0, target.w, target.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (screen.staging == nullptr) return false;
    }
    DrawChangedTiles(screen.picture, colours, static_cast<uint32_t*>(screen.staging->pixels),
                     screen.staging->pitch / 4, target.w, target.h, screen.drawn, screen.scale);
    for (const PixelRect& r : screen.drawn) {
      SDL_Rect from{r.x, r.y, r.w, r.h};
      SDL_Rect to{target.x + r.x, target.y + r.y, r.w, r.h};
      SDL_BlitSurface(screen.staging, &from, out, &to);
    }
  }

  if (screen.redraw_all) {
    SDL_UpdateWindowSurface(s.window);
  } else {
    // Each tile row gives its own rectangles; those that continue one of
    // the row above (the sides of a tunnel rectangle) are joined, so a
    // present pushes a handful of rectangles rather than a hundred.
    screen.rects.clear();
    for (const PixelRect& r : screen.drawn) {
      SDL_Rect next{target.x + r.x, target.y + r.y, r.w, r.h};
      bool joined = false;
      for (SDL_Rect& above : screen.rects) {
        if (above.y + above.h == next.y && above.x == next.x && above.w == next.w) {
          above.h += next.h;
          joined = true;
          break;
        }
      }
      if (!joined) screen.rects.push_back(next);
    }
    SDL_UpdateWindowSurfaceRects(s.window, screen.rects.data(),
                                 static_cast<int>(screen.rects.size()));
  }
  screen.redraw_all = false;
  return true;
}

void DisplayLoop(SdlState& s) {
  Screen screen;
  screen.blink = BlinkPhaseAt(ClockMicros());
  uint64_t presented_tick = 0;  // the refresh of the latest present
  uint64_t last_pump = 0;       // when the events were last looked at
  uint64_t seen_posts = 0;
  std::vector<Posted> ready;

  while (true) {
    const uint64_t period = s.refresh_micros;
    const uint64_t now = ClockMicros();
    const uint64_t tick = now / period;  // refreshes are on a grid of the clock
    const uint64_t tick_start = tick * period;

    // Every picture due by this refresh is applied, in order.
    uint64_t next_due = UINT64_MAX;
    {
      std::lock_guard lock(s.mutex);
      if (s.stop) break;
      seen_posts = s.posts;
      while (!s.timeline.empty() && s.timeline.front().due_micros <= tick_start) {
        ready.push_back(std::move(s.timeline.front()));
        s.timeline.pop_front();
      }
      if (!s.timeline.empty()) next_due = s.timeline.front().due_micros;
    }
    for (const Posted& posted : ready) Apply(screen, posted);
    if (!ready.empty()) {
      std::lock_guard lock(s.mutex);
      for (Posted& posted : ready) s.spare.push_back(std::move(posted));
    }
    ready.clear();

    // In graphics the events are looked at less often than the refresh:
    // a closed window or a key waits a few hundredths of a second at most.
    const uint64_t poll_every = screen.text ? kTextEventPollMicros : kGraphicsEventPollMicros;
    if (now >= last_pump + poll_every - kTextEventPollMicros / 2) {
      last_pump = now;
      if (PumpEvents(s)) screen.redraw_all = true;
    }
    const BlinkPhase phase = BlinkPhaseAt(now);
    if (screen.text && (phase.cursor_on != screen.blink.cursor_on ||
                        phase.characters_on != screen.blink.characters_on)) {
      screen.blink = phase;
      if (screen.picture.width != 0) DrawText(screen);
    }

    // At most one present a refresh.
    bool waiting_to_present = false;
    if (tick != presented_tick) {
      if (Present(s, screen)) presented_tick = tick;
    } else {
      waiting_to_present = screen.redraw_all || AnyChanged(screen.picture);
    }

    // Sleep until the refresh at or after the next picture's time, the next
    // blink, a look at the events, or a new picture.
    const uint64_t next_tick = (tick + 1) * period;
    uint64_t wake = last_pump + poll_every;
    if (waiting_to_present) wake = std::min(wake, next_tick);
    if (next_due != UINT64_MAX) {
      wake = std::min(wake, std::max(next_tick, (next_due + period - 1) / period * period));
    }
    if (screen.text) wake = std::min(wake, (now / kCursorBlinkMicros + 1) * kCursorBlinkMicros);
    std::unique_lock lock(s.mutex);
    s.display_wake.wait_until(lock, ClockPoint(wake),
                              [&] { return s.stop || s.posts != seen_posts; });
  }
  SDL_FreeSurface(screen.staging);
}

// Opens SDL, the window and the sound on the display thread, which then runs
// until the backend is destroyed. Reports the outcome through `opened`.
void DisplayThread(SdlState& s, std::promise<std::string> opened) {
  // Keep the screen awake for the whole session, whatever the environment says.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0", SDL_HINT_OVERRIDE);
  // The window's framebuffer in the machine's memory: the picture changes by
  // small parts, which it pushes to the screen without a pass over the rest.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const bool video_ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string error = video_ok ? "" : std::string("cannot open the display: ") + SDL_GetError();
  // Without a display SDL falls back to drivers that show nothing; those
  // serve only when asked for by name (tests, benchmarks), never to run a
  // session nobody can see.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::string driver = video_ok ? SDL_GetCurrentVideoDriver() : "";
  if (video_ok && (driver == "offscreen" || driver == "dummy") &&
      (asked == nullptr || *asked == 0)) {
    error = "cannot open the display: no display found (is DISPLAY or WAYLAND_DISPLAY set?)";
  }
  if (!error.empty()) {
    SDL_Quit();
    SDL_TLSCleanup();
    opened.set_value(error);
    return;
  }
  // Full screen, the window starts as large as the desktop, at its corner:
  // then it covers the screen even where no window manager acts on the
  // full-screen request.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
    desktop.w = kWindowWidth;
    desktop.h = kWindowHeight;
  }
  s.full_screen = s.options.full_screen;
  s.window = s.full_screen
                 ? SDL_CreateWindow("KALMIR", 0, 0, desktop.w, desktop.h,
                                    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE)
                 : SDL_CreateWindow("KALMIR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kWindowWidth, kWindowHeight, SDL_WINDOW_RESIZABLE);
  if (s.window == nullptr || SDL_GetWindowSurface(s.window) == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    SDL_Quit();
    SDL_TLSCleanup();
    opened.set_value(error);
    return;
  }
  SDL_DisableScreenSaver();
  SDL_ShowCursor(s.full_screen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  UpdateRefresh(s);
  OpenAudio(s);
  // Pictures keep in step with the tone; without a sound device there is
  // nothing to keep in step with.
  s.picture_latency = s.audio != 0 ? kPictureLatencyMicros : 0;
  if (s.log.on()) {
    s.log.Line("opened refresh_us %llu picture_latency_us %llu tone_latency_us %llu",
               static_cast<unsigned long long>(s.refresh_micros.load()),
               static_cast<unsigned long long>(s.picture_latency),
               static_cast<unsigned long long>(s.audio != 0 ? kToneLatencyMicros : 0));
  }
  opened.set_value("");

  DisplayLoop(s);

  CloseAudio(s);
  SDL_DestroyWindow(s.window);
  SDL_Quit();
  SDL_TLSCleanup();  // this thread's error text, which SDL keeps per thread
}

// ---------------------------------------------------------------------------
// The program's side

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(std::unique_ptr<SdlState> state) : s_(std::move(state)) {
    s_->graphics_sent = FreshSent();
  }

  ~SdlBackend() override {
    if (s_->tone_on) StopTone();
    // Let the timeline play out: the pictures still due and the last tone,
    // to the end of its ramp, unless the user closed the window.
    uint64_t until = s_->last_due;
    if (s_->audio != 0 && s_->last_tone != 0) {
      // The stop's frame is rendered a tone latency after its stamp and has
      // left the server at most its whole buffer later.
      until = std::max(
          until, s_->last_tone + kToneLatencyMicros + kPulseLatencyMicros + 2 * kToneRampMicros);
    }
    SleepUntil(until);
    {
      std::lock_guard lock(s_->mutex);
      s_->stop = true;
    }
    s_->display_wake.notify_all();
    s_->display_thread.join();
  }

  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override {
    if (s_->showing_text && cells == s_->text_shown && cursor_column == s_->cursor_column &&
        cursor_row == s_->cursor_row) {
      return;
    }
    s_->showing_text = true;
    s_->text_shown = cells;
    s_->cursor_column = cursor_column;
    s_->cursor_row = cursor_row;
    const uint64_t now = ClockMicros();
    Posted p = TakeSpare();
    p.due_micros = now;
    p.text = true;
    if (p.cells == nullptr) p.cells = std::make_unique<CellGrid>();
    *p.cells = cells;
    p.cursor_column = cursor_column;
    p.cursor_row = cursor_row;
    if (s_->log.on()) s_->log.Line("text %llu", static_cast<unsigned long long>(now));
    Post(std::move(p));
  }

  void ShowPixels(const PixelSurface& surface) override {
    if (surface.width <= 0 || surface.height <= 0 ||
        surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
      return;
    }
    // After the text screen the surface is posted whole.
    if (s_->showing_text) s_->graphics_sent = FreshSent();
    s_->showing_text = false;
    const uint64_t now = ClockMicros();
    Posted p = TakeSpare();
    p.due_micros = now + s_->picture_latency;
    p.text = false;
    if (!DiffSent(s_->graphics_sent, surface.pixels.data(), surface.width, surface.height,
                  surface.palette, p.change, &surface.touched) &&
        !p.change.whole) {
      std::lock_guard lock(s_->mutex);
      s_->spare.push_back(std::move(p));
      return;  // the same picture as before
    }
    if (s_->log.on()) {
      s_->log.Line("picture %llu %016llx %d %d", static_cast<unsigned long long>(now),
                   static_cast<unsigned long long>(s_->graphics_sent.identity), surface.width,
                   surface.height);
    }
    Post(std::move(p));
  }

  Adapter DetectAdapter() override { return s_->options.adapter; }

  std::optional<InputEvent> PollInput() override {
    std::lock_guard lock(s_->mutex);
    // A closed window stays closed: it is reported again for as long as the
    // program asks, so it can never wait on a window that is gone.
    if (s_->input.empty() && s_->closed) return InputEvent{.kind = InputEvent::Kind::kQuit};
    if (s_->input.empty()) return std::nullopt;
    const InputEvent event = s_->input.front();
    s_->input.pop_front();
    return event;
  }

  void WaitForInput() override {
    std::unique_lock lock(s_->mutex);
    s_->program_wake.wait(lock, [&] { return !s_->input.empty() || s_->closed; });
  }

  uint64_t MonotonicMicros() override { return ClockMicros(); }

  void SleepUntil(uint64_t deadline) override {
    std::unique_lock lock(s_->mutex);
    // The closed window ends the wait: the program is to leave at once.
    s_->program_wake.wait_until(lock, ClockPoint(deadline), [&] { return s_->closed; });
  }

  TimeOfDay Now() override { return LocalTimeOfDay(); }

  void StartTone(uint16_t hz) override { RequestTone(hz); }
  void StopTone() override { RequestTone(0); }

 private:
  // Nothing of the graphics surface posted yet: the next picture goes whole.
  SentPicture FreshSent() const {
    SentPicture sent;
    sent.track_identity = s_->log.on();
    return sent;
  }

  void RequestTone(uint16_t hz) {
    s_->tone_on = hz != 0;
    const uint64_t now = ClockMicros();
    if (s_->log.on()) {
      s_->log.Line("tone %llu %u", static_cast<unsigned long long>(now), unsigned{hz});
    }
    if (s_->audio == 0) return;
    s_->last_tone = now;
    std::lock_guard lock(s_->tone_mutex);
    s_->tone_requests.push_back({now, hz});
  }

  // A picture to fill, with the buffers of one already shown.
  Posted TakeSpare() {
    std::lock_guard lock(s_->mutex);
    if (s_->spare.empty()) return Posted{};
    Posted p = std::move(s_->spare.back());
    s_->spare.pop_back();
    return p;
  }

  // Adds a filled picture to the end of the timeline. The display thread is
  // woken only for a picture due before it would look again anyway: a
  // graphics picture is due a latency away, and waking for each one of the
  // hundreds a second of Stage 1 would cost more than showing them.
  void Post(Posted&& p) {
    const bool soon = p.due_micros < ClockMicros() + kTextEventPollMicros;
    {
      std::lock_guard lock(s_->mutex);
      s_->last_due = p.due_micros;
      s_->timeline.push_back(std::move(p));
      if (soon) ++s_->posts;
    }
    if (soon) s_->display_wake.notify_one();
  }

  std::unique_ptr<SdlState> s_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(const SdlBackendOptions& options, std::string& error) {
#if defined(__linux__)
  // Sleep as precisely as the kernel can: the default slack of 50 us would
  // otherwise be added to every wait.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  auto state = std::make_unique<SdlState>();
  state->options = options;
  if (!options.timeline_log.empty() && !state->log.Open(options.timeline_log)) {
    error = "cannot write the timeline log " + options.timeline_log;
    return nullptr;
  }
  std::promise<std::string> opened;
  std::future<std::string> outcome = opened.get_future();
  state->display_thread = std::thread(DisplayThread, std::ref(*state), std::move(opened));
  std::string failure = outcome.get();
  if (!failure.empty()) {
    state->display_thread.join();
    std::replace(failure.begin(), failure.end(), '\n', ' ');
    error = failure;
    return nullptr;
  }
  return std::make_unique<SdlBackend>(std::move(state));
}

}  // namespace kalmir
