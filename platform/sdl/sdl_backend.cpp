// The desktop backend.
//
// Two threads share the work so that drawing never lengthens a wait:
// - The program's thread calls the Backend operations. Show* only notes what
//   to show; at most once per display refresh the screen's content is copied
//   into a posted frame (a 4000-byte grid or the surface's indices, a few
//   microseconds). Waits sleep on the clock and spin only their last
//   fraction of a millisecond.
// - The display thread owns SDL's video side: the window, the renderer and
//   the event queue. It converts a posted frame into one streaming texture,
//   presents it (vsync off, at most once per refresh), blinks the text cursor,
//   and turns events into InputEvents for the program's thread. A present that
//   takes long delays only the next frame, never the program.
// The sound device's callback runs on SDL's audio thread and renders the tone
// from time-stamped requests (platform/tone_synth).
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

#include "platform/sdl/sdl_keys.h"
#include "platform/text_renderer.h"
#include "platform/tone_synth.h"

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

// A wait sleeps until this long before its deadline and spins the rest. With
// the timer slack at its least, a sleep wakes some tens of microseconds late;
// a later wake is taken off the next wait by the shared code.
constexpr uint64_t kSpinMicros = 0;
// How often the display thread looks at the event queue when nothing else
// wakes it: often enough that keys arrive without a noticeable delay.
constexpr uint64_t kEventPollMicros = 8000;
// The display thread spends at most one part in this many on presenting. In
// software, making and presenting a desktop-sized frame takes about 1 ms, so
// the tunnel, which changes every few milliseconds, is shown at about 30
// frames a second: smooth for its slow motion, and a session stays light on
// the processor for its whole evening.
constexpr uint64_t kPresentDuty = 40;
// The window's size when not full-screen.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
// Frames per block of the sound device: small enough that a request is
// rendered within about 11 ms, large enough to be safe from underruns.
constexpr int kAudioFrames = 512;

// What the screen shows, as posted by the program's thread.
struct Frame {
  bool text = true;
  CellGrid cells{};
  int cursor_column = 0, cursor_row = 0;
  PixelSurface surface;  // when not text
};

struct SdlState {
  SdlBackendOptions options;
  // --- Shared between the threads, under `mutex` ---
  std::mutex mutex;
  std::condition_variable display_wake;         // a frame was posted, or stop
  std::condition_variable program_wake;         // input arrived, or the window closed
  Frame posted;                                 // the latest frame for the display thread
  bool frame_posted = false;                    // `posted` not yet taken
  bool stop = false;                            // the display thread is to end
  std::deque<InputEvent> input;                 // translated events, oldest first
  bool closed = false;                          // the user closed the window
  std::atomic<uint64_t> refresh_micros{16667};  // one refresh of the display

  // --- The program's thread only ---
  const CellGrid* cells = nullptr;  // what ShowText was given
  int cursor_column = 0, cursor_row = 0;
  const PixelSurface* surface = nullptr;  // what ShowPixels was given
  bool frame_pending = false;             // shown since the last post
  uint64_t last_post_micros = 0;

  // --- The display thread only ---
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0, texture_height = 0;  // the picture's size on the screen
  std::vector<uint32_t> source;               // the text screen at its own size
  bool full_screen = true;
  bool swallow_text = false;  // the last event was a key press whose text is to be dropped
  std::thread display_thread;

  // --- Sound ---
  SDL_AudioDeviceID audio = 0;  // 0 when there is no sound device
  int audio_channels = 1;
  std::mutex tone_mutex;                   // guards `tone_requests`
  std::vector<ToneRequest> tone_requests;  // for the next callback
  std::vector<ToneRequest> tone_taken;     // the callback's own copy
  std::vector<float> tone_block;           // the callback's mono frames
  std::unique_ptr<ToneSynth> synth;        // the audio thread's
  bool tone_on = false;                    // the program's thread's view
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
  RenderTone(*s.synth, s.tone_taken, now, s.tone_block);
  s.tone_taken.clear();
  for (int i = 0; i < frames; ++i) {
    const auto sample = static_cast<int16_t>(std::lround(s.tone_block[i] * 32767.0f));
    for (int c = 0; c < s.audio_channels; ++c) *out++ = sample;
  }
}

// Opens the sound device if there is one; the program runs silently if not.
void OpenAudio(SdlState& s) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = 48000;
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
  s.synth = std::make_unique<ToneSynth>(have.freq);
  s.tone_requests.reserve(256);
  s.tone_taken.reserve(256);
  s.tone_block.reserve(4096);
  SDL_PauseAudioDevice(s.audio, 0);
}

void CloseAudio(SdlState& s) {
  if (s.audio == 0) return;
  SDL_CloseAudioDevice(s.audio);
  s.audio = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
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

bool EnsureTexture(SdlState& s, int width, int height) {
  if (s.texture != nullptr && s.texture_width == width && s.texture_height == height) return true;
  if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  s.texture_width = s.texture != nullptr ? width : 0;
  s.texture_height = s.texture != nullptr ? height : 0;
  return s.texture != nullptr;
}

// Where the picture goes in the output: the largest 4:3 rectangle.
SDL_Rect TargetRect(SdlState& s) {
  int output_width = 0, output_height = 0;
  SDL_GetRendererOutputSize(s.renderer, &output_width, &output_height);
  return AspectRect(output_width, output_height);
}

// Converts the frame into the texture, scaled to the picture's size on the
// screen by the shared renderer: much cheaper than the software renderer's
// general stretch, so presenting only copies the texture.
void Upload(SdlState& s, const Frame& frame, BlinkPhase blink) {
  const SDL_Rect target = TargetRect(s);
  if (target.w <= 0 || target.h <= 0 || !EnsureTexture(s, target.w, target.h)) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.texture, nullptr, &pixels, &pitch) != 0) return;
  auto* out = static_cast<uint32_t*>(pixels);
  const int pitch_pixels = pitch / static_cast<int>(sizeof(uint32_t));
  if (frame.text) {
    s.source.resize(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderText(frame.cells, frame.cursor_column, frame.cursor_row, blink, s.source.data(),
               kTextPixelWidth);
    ScalePixels(s.source.data(), kTextPixelWidth, kTextPixelHeight, out, pitch_pixels, target.w,
                target.h);
  } else {
    RenderSurface(frame.surface, out, pitch_pixels, target.w, target.h);
  }
  SDL_UnlockTexture(s.texture);
}

void PresentTexture(SdlState& s) {
  int output_width = 0, output_height = 0;
  SDL_GetRendererOutputSize(s.renderer, &output_width, &output_height);
  const SDL_Rect target = AspectRect(output_width, output_height);
  const bool fits = s.texture_width == target.w && s.texture_height == target.h;
  // Black bars around the picture; filling only them rather than clearing
  // the whole output saves a pass over every pixel.
  const SDL_Rect bars[4] = {
      {0, 0, output_width, target.y},
      {0, target.y + target.h, output_width, output_height - target.y - target.h},
      {0, target.y, target.x, target.h},
      {target.x + target.w, target.y, output_width - target.x - target.w, target.h},
  };
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderFillRects(s.renderer, bars, 4);
  if (s.texture != nullptr && fits) {
    SDL_RenderCopy(s.renderer, s.texture, nullptr, &target);
  } else {
    SDL_RenderFillRect(s.renderer, &target);
  }
  SDL_RenderPresent(s.renderer);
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

// Handles the pending SDL events. Returns whether the window must be redrawn.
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
        redraw = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The texture went with the device; it is made and filled again.
        if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
        s.texture = nullptr;
        s.texture_width = s.texture_height = 0;
        redraw = true;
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

void DisplayLoop(SdlState& s) {
  Frame shown;
  bool have_frame = false;
  bool upload = false;
  bool present = true;
  uint64_t last_present = 0;
  uint64_t present_cost = 0;  // what the last upload and present took
  BlinkPhase blink = BlinkPhaseAt(ClockMicros());

  while (true) {
    // At most one present per refresh, and the display thread busy at most
    // an eighth of the time: on a large screen, where the software renderer
    // takes long to scale a frame, the picture changes less often rather
    // than take a core.
    const uint64_t interval = std::max<uint64_t>(s.refresh_micros, kPresentDuty * present_cost);
    const uint64_t now = ClockMicros();
    uint64_t wake = now + kEventPollMicros;
    if (have_frame && shown.text) {
      wake = std::min(wake, (now / kCursorBlinkMicros + 1) * kCursorBlinkMicros);
    }
    if (present) wake = std::min(wake, last_present + interval);
    {
      std::unique_lock lock(s.mutex);
      s.display_wake.wait_until(lock, ClockPoint(wake), [&] { return s.stop || s.frame_posted; });
      if (s.stop) return;
      if (s.frame_posted) {
        std::swap(shown, s.posted);
        s.frame_posted = false;
        have_frame = true;
        upload = true;
      }
    }
    if (PumpEvents(s)) present = true;

    const uint64_t after = ClockMicros();
    const BlinkPhase phase = BlinkPhaseAt(after);
    if (have_frame && s.texture == nullptr) upload = true;
    if (have_frame && present) {
      // The window changed size: the picture is scaled afresh.
      const SDL_Rect target = TargetRect(s);
      if (target.w != s.texture_width || target.h != s.texture_height) upload = true;
    }
    if (have_frame && shown.text &&
        (phase.cursor_on != blink.cursor_on || phase.characters_on != blink.characters_on)) {
      upload = true;
    }
    // A frame posted sooner than the interval waits for it.
    if ((upload || present) && after >= last_present + interval) {
      if (upload && have_frame) {
        blink = phase;
        Upload(s, shown, blink);
      }
      PresentTexture(s);
      last_present = ClockMicros();
      present_cost = last_present - after;
      upload = false;
      present = false;
    } else if (upload) {
      present = true;  // wake for it when the interval is over
    }
  }
}

// Opens SDL, the window and the sound on the display thread, which then runs
// until the backend is destroyed. Reports the outcome through `opened`.
void DisplayThread(SdlState& s, std::promise<std::string> opened) {
  // Keep the screen awake for the whole session, whatever the environment says.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
  // The window starts as large as the desktop, at its corner: then it covers
  // the screen even where no window manager acts on the full-screen request.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
    desktop.w = kWindowWidth;
    desktop.h = kWindowHeight;
  }
  s.full_screen = s.options.full_screen;
  s.window = s.full_screen ? SDL_CreateWindow("KALMIR", 0, 0, desktop.w, desktop.h,
                                              SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE)
                           : SDL_CreateWindow("KALMIR", SDL_WINDOWPOS_CENTERED,
                                              SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight,
                                              SDL_WINDOW_RESIZABLE);
  if (s.window != nullptr) {
    // The software renderer, drawing into the window's own framebuffer, is
    // the default: it needs no GPU driver (whose libraries alone take several
    // times the memory of the rest of the program, and which falls back to
    // emulating a GPU on the processor where there is none), and its present
    // never waits for the display. SDL_RENDER_DRIVER in the environment picks
    // another renderer.
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (chosen != nullptr && *chosen != 0) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s.renderer == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    SDL_Quit();
    SDL_TLSCleanup();
    opened.set_value(error);
    return;
  }
  // The program's thread comes first: its waits are the session's timing,
  // while a frame shown a little later is not seen to be late.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
  SDL_DisableScreenSaver();
  SDL_ShowCursor(s.full_screen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  UpdateRefresh(s);
  OpenAudio(s);
  opened.set_value("");

  DisplayLoop(s);

  CloseAudio(s);
  if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
  SDL_DestroyRenderer(s.renderer);
  SDL_DestroyWindow(s.window);
  SDL_Quit();
  SDL_TLSCleanup();  // this thread's error text, which SDL keeps per thread
}

// ---------------------------------------------------------------------------
// The program's side

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(std::unique_ptr<SdlState> state) : s_(std::move(state)) {}

  ~SdlBackend() override {
    if (s_->tone_on) {
      StopTone();
      // Let the stop's ramp play out rather than cut the wave with a click.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    {
      std::lock_guard lock(s_->mutex);
      s_->stop = true;
    }
    s_->display_wake.notify_all();
    s_->display_thread.join();
  }

  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override {
    s_->cells = &cells;
    s_->surface = nullptr;
    s_->cursor_column = cursor_column;
    s_->cursor_row = cursor_row;
    s_->frame_pending = true;
    PostFrameIfDue(ClockMicros());
  }

  void ShowPixels(const PixelSurface& surface) override {
    s_->surface = &surface;
    s_->cells = nullptr;
    s_->frame_pending = true;
    PostFrameIfDue(ClockMicros());
  }

  Adapter DetectAdapter() override { return s_->options.adapter; }

  std::optional<InputEvent> PollInput() override {
    PostFrameIfDue(ClockMicros());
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
    // The program waits on the user: what it drew is complete, show it.
    PostFrame();
    std::unique_lock lock(s_->mutex);
    s_->program_wake.wait(lock, [&] { return !s_->input.empty() || s_->closed; });
  }

  uint64_t MonotonicMicros() override { return ClockMicros(); }

  void SleepUntil(uint64_t deadline) override {
    while (true) {
      uint64_t now = ClockMicros();
      PostFrameIfDue(now);
      if (now >= deadline) return;
      // A frame held back for the next refresh is posted when that comes.
      uint64_t wake = deadline;
      if (s_->frame_pending) wake = std::min(wake, s_->last_post_micros + s_->refresh_micros);
      if (wake > now + kSpinMicros) {
        std::unique_lock lock(s_->mutex);
        // The closed window ends the wait: the program is to leave at once.
        if (s_->program_wake.wait_until(lock, ClockPoint(wake - kSpinMicros),
                                        [&] { return s_->closed; })) {
          return;
        }
        continue;
      }
      while (ClockMicros() < wake) std::this_thread::yield();
    }
  }

  TimeOfDay Now() override {
    const auto clock = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(clock);
    const auto since_second = std::chrono::duration_cast<std::chrono::milliseconds>(
        clock.time_since_epoch() % std::chrono::seconds(1));
    std::tm local{};
    localtime_r(&t, &local);
    return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
            static_cast<uint16_t>(std::min(local.tm_sec, 59)),
            static_cast<uint16_t>(since_second.count() / 10)};
  }

  void StartTone(uint16_t hz) override { RequestTone(hz); }
  void StopTone() override { RequestTone(0); }

 private:
  void RequestTone(uint16_t hz) {
    s_->tone_on = hz != 0;
    if (s_->audio == 0) return;
    std::lock_guard lock(s_->tone_mutex);
    s_->tone_requests.push_back({ClockMicros(), hz});
  }

  void PostFrameIfDue(uint64_t now) {
    if (s_->frame_pending && now >= s_->last_post_micros + s_->refresh_micros) PostFrame();
  }

  // Copies what the program shows into the posted frame.
  void PostFrame() {
    if (!s_->frame_pending) return;
    s_->frame_pending = false;
    s_->last_post_micros = ClockMicros();
    {
      std::lock_guard lock(s_->mutex);
      Frame& f = s_->posted;
      if (s_->cells != nullptr) {
        f.text = true;
        f.cells = *s_->cells;
        f.cursor_column = s_->cursor_column;
        f.cursor_row = s_->cursor_row;
      } else if (s_->surface != nullptr) {
        f.text = false;
        f.surface.width = s_->surface->width;
        f.surface.height = s_->surface->height;
        f.surface.pixels.assign(s_->surface->pixels.begin(), s_->surface->pixels.end());
        f.surface.palette = s_->surface->palette;
      }
      s_->frame_posted = true;
    }
    s_->display_wake.notify_one();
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
