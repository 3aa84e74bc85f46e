#include "platform/backends/web/web_display.h"

#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>

#include "platform/backends/web/web_calls.h"
#include "platform/backends/web/web_sound.h"
#include "platform/playback/display_wake.h"
#include "platform/playback/text_renderer.h"
#include "platform/playback/update_rects.h"

namespace kalmir {
namespace {

// Applies every picture due by `now`; returns how many there were.
int ApplyDue(WebState& s, uint64_t now) {
  WebDisplay& d = s.display;
  TakeDue(s.timeline, now, d.ready);
  const int applied = static_cast<int>(d.ready.size());
  for (const Posted& p : d.ready) ApplyPosted(d.screen, p);
  GiveBack(s.timeline, d.ready);
  return applied;
}

void Paint(WebDisplay& d) {
  Picture& picture = d.screen.picture;
  if (picture.width == 0) return;
  if (kalmir_web_canvas_size(picture.width, picture.height) != 0) MarkAllChanged(picture);
  if (!AnyChanged(picture)) return;
  d.rgba.resize(static_cast<size_t>(picture.width) * picture.height);
  // ImageData's bytes are R, G, B, A: as a little-endian word, A B G R.
  std::array<uint32_t, 16> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb c = picture.palette[i];
    colours[i] = 0xFF000000u | (uint32_t{c.b} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.r};
  }
  d.drawn.clear();
  DrawChangedTiles(picture, colours, d.rgba.data(), picture.width, picture.width, picture.height,
                   d.drawn, d.scale);
  // Runs of tiles that continue the one above (a tunnel's sides) are put
  // in one go.
  JoinUpdateRects(d.drawn, d.rects);
  const auto* bytes = reinterpret_cast<const uint8_t*>(d.rgba.data());
  for (const PixelRect& r : d.rects) {
    kalmir_web_paint(bytes, picture.width, picture.height, r.x, r.y, r.w, r.h);
  }
}

EM_BOOL Frame(double time_ms, void*) {
  if (g_web == nullptr) return EM_FALSE;
  WebState& s = *g_web;
  s.display.frame_asked = false;
  // The animation frame's time is when the frame began; what is due by the
  // time it is drawn goes into it.
  const uint64_t now = std::max(static_cast<uint64_t>(time_ms * 1000.0), ClockMicros());
  if (!s.pictures_logged.empty()) {
    // clang-format off
    EM_ASM({
      for (let i = 0; i < $1; i += 3) {
        const at = ($0 >> 3) + i;
        window.kalmirPictures.push([HEAPF64[at], HEAPF64[at + 1], HEAPF64[at + 2]]);
      }
    }, s.pictures_logged.data(), static_cast<int>(s.pictures_logged.size()));
    // clang-format on
    s.pictures_logged.clear();
  }
  const int applied = ApplyDue(s, now);
  if (applied > 0) kalmir_web_frame_pictures(applied);
  FollowBlink(s.display.screen, now);
  Paint(s.display);
  PumpSound(s);
  WantFrames(s, ClockMicros());
  return EM_FALSE;
}

void FrameTimer(void*) {
  if (g_web == nullptr) return;
  g_web->display.frame_timer = 0;
  WantFrames(*g_web, ClockMicros());
}

}  // namespace

void WantFrames(WebState& s, uint64_t now) {
  WebDisplay& d = s.display;
  if (d.frame_asked || d.hidden) return;
  uint64_t next = s.timeline.pending.empty() ? kNothingDue : s.timeline.pending.front().due_micros;
  if (d.screen.text && d.screen.picture.width != 0) {
    next = std::min(next, (now / kCursorBlinkMicros + 1) * kCursorBlinkMicros);
  }
  if (next == kNothingDue) return;
  if (next <= now + kRefreshMicros) {
    if (d.frame_timer != 0) emscripten_clear_timeout(d.frame_timer);
    d.frame_timer = 0;
    d.frame_asked = true;
    emscripten_request_animation_frame(&Frame, nullptr);
    return;
  }
  const uint64_t ask_at = next - kRefreshMicros;
  if (d.frame_timer != 0 && d.frame_timer_at <= ask_at) return;
  if (d.frame_timer != 0) emscripten_clear_timeout(d.frame_timer);
  d.frame_timer_at = ask_at;
  d.frame_timer =
      emscripten_set_timeout(&FrameTimer, static_cast<double>(ask_at - now) / 1000.0, nullptr);
}

void KeepUpHidden(WebState& s, uint64_t now) {
  if (!s.display.hidden) return;
  ApplyDue(s, now);
  FollowBlink(s.display.screen, now);
}

void PageVisibility(WebState& s, bool hidden) {
  WebDisplay& d = s.display;
  d.hidden = hidden;
  if (hidden) return;
  // What is due now goes to the screen at the next frame, whatever a frame
  // asked for before the page was hidden does.
  d.frame_asked = true;
  emscripten_request_animation_frame(&Frame, nullptr);
}

}  // namespace kalmir
