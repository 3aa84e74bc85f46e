#include "platform/backends/sdl/sdl_mailbox.h"

#include <algorithm>

#include "platform/backends/sdl/sdl_audio.h"
#include "platform/host/local_time.h"

namespace kalmir {
namespace {

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(std::unique_ptr<SdlState> state) : s_(std::move(state)) {
    s_->graphics_sent = FreshSent();
  }

  ~SdlBackend() override {
    if (s_->tone_on) StopTone(ClockMicros());
    // Let the timeline play out: the pictures still due and the last tone,
    // to the end of its ramp, unless the user closed the window.
    uint64_t until = s_->last_due;
    // A tone was asked for only once the sound was settled.
    if (s_->last_tone != 0 && s_->audio != 0) {
      // The stop's frame is rendered a tone latency after its stamp and has
      // left the server at most its whole buffer later.
      until = std::max(
          until, s_->last_tone + kToneLatencyMicros + kPulseLatencyMicros + 2 * kToneRampMicros);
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

  void ShowPixels(const PixelSurface& surface, uint64_t at) override {
    if (surface.width <= 0 || surface.height <= 0 ||
        surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
      return;
    }
    AwaitSound();  // a graphics picture is due as its tone sounds
    // After the text screen the surface is posted whole.
    if (s_->showing_text) s_->graphics_sent = FreshSent();
    s_->showing_text = false;
    Posted p = TakeSpare();
    p.due_micros = at + s_->picture_latency;
    p.text = false;
    if (!DiffSent(s_->graphics_sent, surface.pixels.data(), surface.width, surface.height,
                  surface.palette, p.change, &surface.touched) &&
        !p.change.whole) {
      std::lock_guard lock(s_->mutex);
      s_->spare.push_back(std::move(p));
      return;  // the same picture as before
    }
    if (s_->log.on()) {
      s_->log.Line("picture %llu %016llx %d %d", static_cast<unsigned long long>(at),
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

  void StartTone(uint16_t hz, uint64_t at) override { RequestTone(hz, at); }
  void StopTone(uint64_t at) override { RequestTone(0, at); }

  void ScheduleMoved(uint64_t from, uint64_t to) override {
    if (s_->log.on()) {
      s_->log.Line("schedule %llu %llu", static_cast<unsigned long long>(from),
                   static_cast<unsigned long long>(to));
    }
  }

 private:
  // Nothing of the graphics surface posted yet: the next picture goes whole.
  SentPicture FreshSent() const {
    SentPicture sent;
    sent.track_identity = s_->log.on();
    return sent;
  }

  // A start (hz > 0) or stop of the tone at `at`, the program's stamp.
  void RequestTone(uint16_t hz, uint64_t at) {
    AwaitSound();
    s_->tone_on = hz != 0;
    if (s_->log.on()) {
      s_->log.Line("tone %llu %u", static_cast<unsigned long long>(at), unsigned{hz});
    }
    if (s_->audio == 0) return;
    s_->last_tone = at;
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
    const uint64_t now = ClockMicros();
    if (s_->first_post_micros == 0) s_->first_post_micros = now;
    const bool soon = p.due_micros < now + kTextEventPollMicros;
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
