#include "platform/backends/sdl/sdl_audio.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kalmir {
namespace {

// Runs on SDL's audio thread: takes the tone requests posted since the last
// block and renders the next block.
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
  if (s.first_request_count < s.first_requests.size()) {
    s.first_requests[s.first_request_count++] = {now, s.player->synth.frames_done};
  }
  PlayToneBlock(*s.player, s.tone_taken, now, s.tone_block);
  s.tone_taken.clear();
  s.tone_drained.store(s.player->synth.edges.empty() && s.player->synth.gain == 0,
                       std::memory_order_release);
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

}  // namespace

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
  s.audio_opened = ClockMicros();
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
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
  // a second or more to start playing a new stream (see platform/playback/
  // sample_clock.h), and the sooner it starts, the sooner the clock settles.
  SDL_PauseAudioDevice(s.audio, 0);
}

void WaitForTonesPlayed(SdlState& s) {
  if (s.audio == 0) return;
  const uint64_t give_up = ClockMicros() + kToneDrainMicros;
  for (bool waited = false; ClockMicros() < give_up; waited = true) {
    bool posted_taken;
    {
      std::lock_guard lock(s.tone_mutex);
      posted_taken = s.tone_requests.empty();
    }
    if (posted_taken && s.tone_drained.load(std::memory_order_acquire)) {
      // The last block rendered leaves the server a buffer later; without a
      // wait here, the caller's own wait has covered that.
      if (waited) std::this_thread::sleep_for(std::chrono::microseconds(kPulseLatencyMicros));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CloseAudio(SdlState& s) {
  if (s.audio == 0) return;
  SDL_CloseAudioDevice(s.audio);
  s.audio = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (!s.log.on()) return;
  const TonePlayer& p = *s.player;
  // How the stream started: when it was opened and its first requests.
  s.log.Line("audio_opened %llu", static_cast<unsigned long long>(s.audio_opened));
  for (size_t i = 0; i < s.first_request_count; ++i) {
    s.log.Line("audio_request %llu %lld",
               static_cast<unsigned long long>(s.first_requests[i].first),
               static_cast<long long>(s.first_requests[i].second));
  }
  // Each time the tones moved against their stamps, at a start from silence.
  for (const ToneShift& shift : p.shifts) {
    s.log.Line("tone_shift %llu %+.0f %s", static_cast<unsigned long long>(shift.at_micros),
               shift.by_micros, shift.late ? "late" : "clock");
  }
  s.log.Line(
      "audio rate %d block %d callbacks %llu late_edges %llu worst_late_frames %lld "
      "after_edge_us %lld to %lld relocks %llu shifts %llu settled_after_open_ms %.1f "
      "device_runs_fast_ppm %+.1f",
      s.audio_rate, s.audio_frames, static_cast<unsigned long long>(s.callbacks.load()),
      static_cast<unsigned long long>(p.late_edges), static_cast<long long>(p.worst_late_frames),
      static_cast<long long>(s.earliest_micros.load()),
      static_cast<long long>(s.latest_micros.load()),
      static_cast<unsigned long long>(p.clock.relocks),
      static_cast<unsigned long long>(p.shift_count),
      p.clock.settles > 0 ? (p.clock.settled_at - static_cast<double>(s.audio_opened)) / 1000
                          : -1.0,
      -p.clock.slope / (p.clock.nominal + p.clock.slope) * 1e6);
}

}  // namespace kalmir
