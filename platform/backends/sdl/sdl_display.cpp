#include "platform/backends/sdl/sdl_display.h"

#include <algorithm>

#include "platform/backends/sdl/sdl_audio.h"
#include "platform/backends/sdl/sdl_input.h"
#include "platform/backends/sdl/sdl_window.h"
#include "platform/playback/display_wake.h"
#include "platform/playback/update_rects.h"

namespace kalmir {
namespace {

// Draws what changed into the window's framebuffer and pushes it to the
// screen. Returns whether anything was pushed.
bool UpdateWindow(SdlState& s, Screen& screen) {
  if (s.window_lost) return false;
  SDL_Surface* out = SDL_GetWindowSurface(s.window);
  if (out == nullptr || screen.shown.picture.width == 0) return false;
  const SDL_Rect target = AspectRect(out->w, out->h);
  if (target.w <= 0 || target.h <= 0) return false;
  if (screen.redraw_all) {
    // Black bars beside the picture, which is then drawn whole over the rest.
    const SDL_Rect bars[] = {
        {0, 0, out->w, target.y},
        {0, target.y + target.h, out->w, out->h - target.y - target.h},
        {0, target.y, target.x, target.h},
        {target.x + target.w, target.y, out->w - target.x - target.w, target.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(out, &bar, SDL_MapRGB(out->format, 0, 0, 0));
    }
    MarkAllChanged(screen.shown.picture);
  }
  if (!AnyChanged(screen.shown.picture)) return false;

  screen.drawn.clear();
  const bool direct = out->format->BytesPerPixel == 4;
  std::array<uint32_t, 16> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb c = screen.shown.picture.palette[i];
    colours[i] = direct ? SDL_MapRGB(out->format, c.r, c.g, c.b) : PackArgb(c);
  }
  if (direct) {
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
    const int pitch = out->pitch / 4;
    auto* pixels = static_cast<uint32_t*>(out->pixels) + target.y * pitch + target.x;
    DrawChangedTiles(screen.shown.picture, colours, pixels, pitch, target.w, target.h, screen.drawn,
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
    DrawChangedTiles(screen.shown.picture, colours, static_cast<uint32_t*>(screen.staging->pixels),
                     screen.staging->pitch / 4, target.w, target.h, screen.drawn, screen.scale);
    for (const PixelRect& r : screen.drawn) {
      SDL_Rect from{r.x, r.y, r.w, r.h};
      SDL_Rect to{target.x + r.x, target.y + r.y, r.w, r.h};
      SDL_BlitSurface(screen.staging, &from, out, &to);
    }
  }

  if (s.first_drawn_micros == 0) s.first_drawn_micros = ClockMicros();
  if (screen.redraw_all) {
    SDL_UpdateWindowSurface(s.window);
  } else {
    // A present pushes a handful of rectangles rather than one a tile row.
    JoinUpdateRects(screen.drawn, screen.joined);
    screen.rects.clear();
    for (const PixelRect& r : screen.joined) {
      screen.rects.push_back({target.x + r.x, target.y + r.y, r.w, r.h});
    }
    SDL_UpdateWindowSurfaceRects(s.window, screen.rects.data(),
                                 static_cast<int>(screen.rects.size()));
  }
  screen.redraw_all = false;
  return true;
}

// Opens the sound device, tells the program's thread it is settled, and
// logs how the timeline is played.
void OpenSound(SdlState& s) {
  OpenAudio(s);
  if (s.log.on()) {
    s.log.Line("start sound %llu", static_cast<unsigned long long>(ClockMicros()));
    // Pictures keep in step with the tone; without a sound device there is
    // nothing to keep in step with.
    s.log.Line("opened refresh_us %llu picture_latency_us %llu tone_latency_us %llu",
               static_cast<unsigned long long>(s.refresh_micros.load()),
               static_cast<unsigned long long>(s.audio != 0 ? kPictureLatencyMicros : 0),
               static_cast<unsigned long long>(s.audio != 0 ? kToneLatencyMicros : 0));
    s.log.Flush();
  }
  {
    std::lock_guard lock(s.mutex);
    s.picture_latency = s.audio != 0 ? kPictureLatencyMicros : 0;
    s.sound_opened = true;
  }
  s.program_wake.notify_all();
}

void DisplayLoop(SdlState& s) {
  Screen& screen = s.screen;
  screen.shown.blink = BlinkPhaseAt(ClockMicros());
  uint64_t presented_tick = 0;  // the refresh of the latest present
  uint64_t last_pump = 0;       // when the events were last looked at
  uint64_t seen_posts = 0;
  std::vector<Posted> ready;
  bool sound_wanted = false;
  bool sound_opened = false;

  while (true) {
    const uint64_t period = s.refresh_micros;
    const uint64_t now = ClockMicros();
    const uint64_t tick = now / period;  // refreshes are on a grid of the clock
    const uint64_t tick_start = tick * period;

    // Every picture due by this refresh is applied, in order. Until the
    // first present there is no refresh to keep to: the first page is
    // applied as soon as it is due, not at the next refresh.
    const uint64_t apply_until = presented_tick == 0 ? now : tick_start;
    uint64_t next_due;
    {
      std::lock_guard lock(s.mutex);
      if (s.stop) break;
      seen_posts = s.posts;
      sound_wanted = s.sound_wanted;
      next_due = TakeDue(s.timeline, apply_until, ready);
    }
    for (const Posted& posted : ready) ApplyPosted(screen.shown, posted);
    if (!ready.empty()) {
      std::lock_guard lock(s.mutex);
      GiveBack(s.timeline, ready);
    }

    // In graphics the events are looked at less often than the refresh:
    // a closed window or a key waits a few hundredths of a second at most.
    // The first page goes to the screen before the events are looked at:
    // the window's first events take milliseconds to read, and none of them
    // can be a key pressed at a page not yet shown.
    const uint64_t poll_every = screen.shown.text ? kTextEventPollMicros : kGraphicsEventPollMicros;
    const bool first_page_ready = presented_tick == 0 && screen.shown.picture.width != 0;
    if (!first_page_ready && now >= last_pump + poll_every - kTextEventPollMicros / 2) {
      last_pump = now;
      if (PumpEvents(s)) screen.redraw_all = true;
    }
    FollowBlink(screen.shown, now);

    // At most one present a refresh.
    bool waiting_to_present = false;
    if (tick != presented_tick) {
      if (UpdateWindow(s, screen)) {
        if (presented_tick == 0 && s.log.on()) {
          s.log.Line("start posted %llu",
                     static_cast<unsigned long long>(s.first_post_micros.load()));
          s.log.Line("start drawn %llu", static_cast<unsigned long long>(s.first_drawn_micros));
          s.log.Line("start present %llu", static_cast<unsigned long long>(ClockMicros()));
          s.log.Flush();
        }
        presented_tick = tick;
      }
    } else {
      waiting_to_present = screen.redraw_all || AnyChanged(screen.shown.picture);
    }
    // The sound device once the first page is on the screen: opening it
    // (connecting to the sound server, starting its stream) would otherwise
    // hold the page up.
    if (!sound_opened && (presented_tick != 0 || sound_wanted)) {
      OpenSound(s);
      sound_opened = true;
      continue;  // the time has moved on
    }

    // Sleep until the refresh at or after the next picture's time, the next
    // blink, a look at the events, or a new picture.
    const uint64_t wake = NextDisplayWake({.now = now,
                                           .refresh_micros = period,
                                           .next_event_look = last_pump + poll_every,
                                           .present_waiting = waiting_to_present,
                                           .next_due = next_due,
                                           .blinking = screen.shown.text});
    std::unique_lock lock(s.mutex);
    s.display_wake.wait_until(lock, ClockPoint(wake),
                              [&] { return s.stop || s.posts != seen_posts; });
  }
  SDL_FreeSurface(screen.staging);
  screen.staging = nullptr;
}

}  // namespace

void DisplayThread(SdlState& s, std::promise<std::string> opened) {
  const std::string error = OpenWindow(s);
  if (!error.empty()) {
    opened.set_value(error);
    return;
  }
  opened.set_value("");

  DisplayLoop(s);

  CloseAudio(s);
  CloseWindow(s);
}

}  // namespace kalmir
