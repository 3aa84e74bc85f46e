#include "platform/backends/sdl/sdl_mailbox.h"

#include <algorithm>

#include "platform/backends/sdl/sdl_audio.h"
#include "platform/host/local_time.h"

namespace kalmir {
namespace {

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(std::unique_ptr<SdlState> state) : s_(std::move(state)) {
    s_->poster.track_identity = s_->log.on();
  }

  ~SdlBackend() override {
    if (s_->poster.tone_on) StopTone(ClockMicros());
    // Let the timeline play out: the pictures still due and the last tone,
    // to the end of its ramp, unless the user closed the window. The stop's
    // frame is rendered a tone latency after its stamp and has left the
    // server at most its whole buffer later.
    uint64_t until;
    {
      std::lock_guard lock(s_->mutex);
      until = PlayedOutAt(s_->timeline, s_->poster,
                          s_->audio != 0 ? kToneLatencyMicros + kPulseLatencyMicros : 0);
    }
    SleepUntil(until);
    // A stream the server has not started playing yet still holds them.
    WaitForTonesPlayed(*s_);
    {
      std::lock_guard lock(s_->mutex);
      s_->stop = true;
    }
    s_->display_wake.notify_all();
    s_->display_thread.join();
  }

  void ShowText(const CellGrid& cells, int cursor_column, int cursor_row) override {
    const uint64_t now = ClockMicros();
    Posted p = TakeSpareLocked();
    if (!PostText(s_->poster, cells, cursor_column, cursor_row, now, p)) {
      GiveBackLocked(std::move(p));
      return;
    }
    if (s_->log.on()) s_->log.Line("text %llu", static_cast<unsigned long long>(now));
    PostLocked(std::move(p));
  }

  void ShowPixels(const PixelSurface& surface, uint64_t at) override {
    AwaitSound();  // a graphics picture is due as its tone sounds
    Posted p = TakeSpareLocked();
    if (!PostPicture(s_->poster, surface, at + s_->picture_latency, p)) {
      GiveBackLocked(std::move(p));
      return;  // the same picture as before
    }
    if (s_->log.on()) {
      s_->log.Line("picture %llu %016llx %d %d", static_cast<unsigned long long>(at),
                   static_cast<unsigned long long>(s_->poster.graphics_sent.identity),
                   surface.width, surface.height);
    }
    PostLocked(std::move(p));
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

  // The session's end times are counted from its start on a clock that
  // never jumps (platform/host/local_time).
  TimeOfDay Now() override { return ReadSteadyDay(day_clock_, LocalTimeOfDay(), BootMicros()); }

  void StartTone(uint16_t hz, uint64_t at) override { RequestTone(hz, at); }
  void StopTone(uint64_t at) override { RequestTone(0, at); }

  void ScheduleMoved(uint64_t from, uint64_t to) override {
    if (s_->log.on()) {
      s_->log.Line("schedule %llu %llu", static_cast<unsigned long long>(from),
                   static_cast<unsigned long long>(to));
    }
  }

 private:
  // A start (hz > 0) or stop of the tone at `at`, the program's stamp.
  void RequestTone(uint16_t hz, uint64_t at) {
    AwaitSound();
    NoteTone(s_->poster, hz, at);
    if (s_->log.on()) {
      s_->log.Line("tone %llu %u", static_cast<unsigned long long>(at), unsigned{hz});
    }
    if (s_->audio == 0) return;
    std::lock_guard lock(s_->tone_mutex);
    s_->tone_requests.push_back({at, hz});
  }

  // Waits until the display thread has opened the sound device (or found
  // none), asking for it at once if the first page has not shown yet.
  void AwaitSound() {
    if (s_->sound_known) return;
    std::unique_lock lock(s_->mutex);
    if (!s_->sound_opened) {
      s_->sound_wanted = true;
      ++s_->posts;
      s_->display_wake.notify_one();
    }
    s_->program_wake.wait(lock, [&] { return s_->sound_opened; });
    s_->sound_known = true;
  }

  // A picture to fill, with the buffers of one already shown.
  Posted TakeSpareLocked() {
    std::lock_guard lock(s_->mutex);
    return TakeSpare(s_->timeline);
  }

  void GiveBackLocked(Posted&& p) {
    std::lock_guard lock(s_->mutex);
    GiveBack(s_->timeline, std::move(p));
  }

  // Adds a filled picture to the end of the timeline. The display thread is
  // woken only for a picture due before it would look again anyway: a
  // graphics picture is due a latency away, and waking for each one of the
  // hundreds a second of Stage 1 would cost more than showing them.
  void PostLocked(Posted&& p) {
    const uint64_t now = ClockMicros();
    if (s_->first_post_micros == 0) s_->first_post_micros = now;
    const bool soon = p.due_micros < now + kTextEventPollMicros;
    {
      std::lock_guard lock(s_->mutex);
      Post(s_->timeline, std::move(p));
      if (soon) ++s_->posts;
    }
    if (soon) s_->display_wake.notify_one();
  }

  std::unique_ptr<SdlState> s_;
  SteadyDayClock day_clock_;
};

}  // namespace

std::unique_ptr<Backend> MakeMailbox(std::unique_ptr<SdlState> state) {
  return std::make_unique<SdlBackend>(std::move(state));
}

void HandOverInput(SdlState& s, const std::vector<InputEvent>& events) {
  std::lock_guard lock(s.mutex);
  for (const InputEvent& event : events) {
    if (event.kind == InputEvent::Kind::kQuit) s.closed = true;
    s.input.push_back(event);
  }
  s.program_wake.notify_all();
}

}  // namespace kalmir
