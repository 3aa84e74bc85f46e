// The desktop backend's state: everything its threads share or keep, in one
// struct, with the timing the threads agree on.
//
// Three threads use it. The program's thread posts pictures to the timeline
// and tone requests (sdl_mailbox), and takes the input events. The display
// thread owns the window and the event queue (sdl_display, sdl_window,
// sdl_input). SDL's audio thread renders the tone (sdl_audio). Each field says
// which of them may touch it, and under which lock.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sdl/sdl_backend.h"
#include "platform/playback/picture.h"
#include "platform/playback/text_renderer.h"
#include "platform/playback/timeline.h"
#include "platform/playback/tone_player.h"

namespace kalmir {

// The monotonic clock the whole backend stamps and waits by.
inline uint64_t ClockMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

inline std::chrono::steady_clock::time_point ClockPoint(uint64_t micros) {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(micros));
}

// How often the display thread looks at the event queue when nothing else
// wakes it: in text mode often enough that typing shows without a noticeable
// delay; in graphics only a closed window or a key between two cycles
// matters.
inline constexpr uint64_t kTextEventPollMicros = 8000;
inline constexpr uint64_t kGraphicsEventPollMicros = 25000;

// Sound: blocks of 1024 frames (21 ms at the program's sample rate).
inline constexpr int kAudioFrames = 1024;
// What a PulseAudio server (or PipeWire's) is asked to hold of the stream:
// SDL asks for a single block, and with so little a callback that a busy
// machine holds up leaves a hole. With this much buffered, a callback can
// run tens of milliseconds late without the stream running dry.
inline constexpr const char* kPulseLatencyMsec = "140";
inline constexpr uint64_t kPulseLatencyMicros = 140'000;
// The longest the program waits at its end for a stream that has not
// started playing to play its last tones.
inline constexpr uint64_t kToneDrainMicros = 3'000'000;
// From a stamp to the moment the lower edge of the device's requests reaches
// the frame that sounds it. The program's thread may post an edge up to
// 30 ms after its stamp (its schedule's slack), and the request that takes
// it may be for a block whose frames the lower edge reaches up to a block
// (21.3 ms) after the post: 55 ms leaves 3.7 ms to spare, so an edge posted
// that late still finds its frame free.
inline constexpr uint64_t kToneLatencyMicros = 55'000;
// A graphics picture is due this long after its stamp. Measured through
// PulseAudio, a tone is heard about 85 ms after the lower edge reaches its
// frame, and a picture reaches the screen about 12 ms after it is due (the
// wait for a refresh and the present): so a picture shows as its tone sounds.
inline constexpr uint64_t kPictureLatencyMicros = kToneLatencyMicros + 73'000;

// The timeline log, kept when asked for: what the program did, stamped, and
// what the display and the sound device did with it. Any thread may write.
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
  // Writes out what is buffered, for a reader while the program runs.
  void Flush() {
    if (file_ == nullptr) return;
    std::lock_guard lock(mutex_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

// What the window shows, and how it gets there. The display thread's.
struct Screen {
  ShownScreen shown;               // the picture, at its own size, and the text screen's state
  bool redraw_all = true;          // the whole window is to be drawn
  SDL_Surface* staging = nullptr;  // for a framebuffer that is not 32 bits a pixel
  std::vector<PixelRect> drawn;    // what the last present drew, in the 4:3 rectangle
  std::vector<PixelRect> joined;   // the same, joined into fewer rectangles
  std::vector<SDL_Rect> rects;     // those, in the window, as SDL takes them
  ScaleMap scale;                  // DrawChangedTiles's
};

struct SdlState {
  SdlBackendOptions options;
  TimelineLog log;

  // --- The mailbox: shared between the program's and the display thread, under `mutex` ---
  std::mutex mutex;
  std::condition_variable display_wake;         // a picture was posted, or stop
  std::condition_variable program_wake;         // input arrived, or the window closed
  Timeline timeline;                            // pictures not yet shown, and spares
  uint64_t posts = 0;                           // pictures posted so far
  bool stop = false;                            // the display thread is to end
  std::deque<InputEvent> input;                 // translated events, oldest first
  bool closed = false;                          // the user closed the window
  std::atomic<uint64_t> refresh_micros{16667};  // one refresh of the display
  // When the program's thread posted its first picture, for the start's
  // breakdown in the timeline log.
  std::atomic<uint64_t> first_post_micros{0};
  uint64_t first_drawn_micros = 0;  // the display thread's, likewise
  uint64_t picture_latency = 0;     // for graphics pictures
  // The sound device is opened after the first present, so that the first
  // page shows as soon as the window can show it; or earlier, when the
  // program asks for sound first (`sound_wanted`). Once `sound_opened` is
  // set, `audio`, `player` and `picture_latency` stay as they are.
  bool sound_wanted = false;
  bool sound_opened = false;

  // --- The program's thread only ---
  TimelinePoster poster;     // what was last posted, and the tone's last request
  bool sound_known = false;  // sound_opened was seen set

  // --- The display thread only ---
  SDL_Window* window = nullptr;
  bool full_screen = true;
  bool frame_fitted = false;  // the window and its frame were brought within the desktop
  bool swallow_text = false;  // the last event was a key press whose text is to be dropped
  // The window system's connection was lost (another program killed the
  // window): the window is gone and nothing more is asked of it. Set from
  // inside the window system's calls, which the display thread makes.
  bool window_lost = false;
  bool closing_window = false;  // the display thread is destroying the window
  Screen screen;
  std::thread display_thread;  // started and joined by the program's thread

  // --- Sound ---
  SDL_AudioDeviceID audio = 0;  // 0 when there is no sound device
  int audio_channels = 1;
  int audio_rate = kSampleRate;
  int audio_frames = kAudioFrames;
  std::mutex tone_mutex;                   // guards `tone_requests`
  std::vector<ToneRequest> tone_requests;  // posted by the program's thread, for the next callback
  std::vector<ToneRequest> tone_taken;     // the callback's own copy
  std::vector<float> tone_block;           // the callback's mono frames
  std::unique_ptr<TonePlayer> player;      // the audio thread's
  // What the audio thread saw, for the timeline log.
  std::atomic<uint64_t> callbacks{0};
  std::atomic<int64_t> earliest_micros{INT64_MAX};  // least a request came after the lower edge
  std::atomic<int64_t> latest_micros{0};            // most it came after it
  // The first requests of the stream, as (moment, first frame), to show how
  // a new stream starts. Written by the audio thread, read once it is closed.
  std::array<std::pair<uint64_t, int64_t>, 48> first_requests{};
  size_t first_request_count = 0;
  uint64_t audio_opened = 0;  // when the stream was opened
  // Every edge taken has been rendered and the tone is silent: set by the
  // audio thread after each block.
  std::atomic<bool> tone_drained{true};
};

}  // namespace kalmir
