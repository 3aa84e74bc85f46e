/*
 * Carries pictures from the program's side to the display's side in posting order. The program
 * fills a Posted taken with TakeSpare, gets it filled by PostText or PostPicture, and then either
 * Posts it or gives it back unposted. The display drains what is due with TakeDue, applies each
 * with ApplyPosted, and hands the batch back with GiveBack. This keeps the buffers of cells and
 * changes cycling instead of being allocated anew.
 */
#include "platform/playback/timeline.h"

#include <algorithm>

#include "platform/playback/display_wake.h"
#include "platform/playback/tone_synth.h"

namespace kalmir {

// With no spare left, a fresh Posted with no buffers is returned; otherwise the most recently
// returned one, with its old contents still in it.
Posted TakeSpare(Timeline& t) {
  if (t.spare.empty()) return Posted{};
  Posted p = std::move(t.spare.back());
  t.spare.pop_back();
  return p;
}

// last_due follows the latest post, not the largest due, and PlayedOutAt reads it as the end of
// the pictures.
void Post(Timeline& t, Posted&& p) {
  t.last_due = p.due_micros;
  t.pending.push_back(std::move(p));
}

// Stops at the first picture not yet due, so a later one with an earlier stamp waits behind it.
uint64_t TakeDue(Timeline& t, uint64_t until, std::vector<Posted>& ready) {
  while (!t.pending.empty() && t.pending.front().due_micros <= until) {
    ready.push_back(std::move(t.pending.front()));
    t.pending.pop_front();
  }
  return t.pending.empty() ? kNothingDue : t.pending.front().due_micros;
}

void GiveBack(Timeline& t, std::vector<Posted>& ready) {
  for (Posted& p : ready) t.spare.push_back(std::move(p));
  ready.clear();
}

void GiveBack(Timeline& t, Posted&& unposted) {
  t.spare.push_back(std::move(unposted));
}

bool PostText(TimelinePoster& poster, const CellGrid& cells, int cursor_column, int cursor_row,
              uint64_t due, Posted& p) {
  if (poster.showing_text && cells == poster.text_shown && cursor_column == poster.cursor_column &&
      cursor_row == poster.cursor_row) {
    return false;
  }
  poster.showing_text = true;
  poster.text_shown = cells;
  poster.cursor_column = cursor_column;
  poster.cursor_row = cursor_row;
  p.due_micros = due;
  p.text = true;
  // The grid is allocated once per Posted and then overwritten on each reuse.
  if (p.cells == nullptr) p.cells = std::make_unique<CellGrid>();
  *p.cells = cells;
  p.cursor_column = cursor_column;
  p.cursor_row = cursor_row;
  return true;
}

bool PostPicture(TimelinePoster& poster, const PixelSurface& surface, uint64_t due, Posted& p) {
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height) {
    return false;
  }
  if (poster.showing_text || poster.graphics_sent.width == 0) {
    // The first picture, and the first after the text screen, goes whole.
    poster.graphics_sent = SentPicture{};
    poster.graphics_sent.track_identity = poster.track_identity;
  }
  poster.showing_text = false;
  p.due_micros = due;
  p.text = false;
  // A whole picture counts as posted even when DiffSent reports no tile changed.
  return DiffSent(poster.graphics_sent, surface.pixels.data(), surface.width, surface.height,
                  surface.palette, p.change, &surface.touched) ||
         p.change.whole;
}

void NoteTone(TimelinePoster& poster, uint16_t hz, uint64_t at) {
  poster.tone_on = hz != 0;
  poster.last_tone = at;
}

uint64_t PlayedOutAt(const Timeline& t, const TimelinePoster& poster, uint64_t tone_heard_after) {
  uint64_t until = t.last_due;
  // A zero on either side means no tone to wait for; otherwise the end waits for the stop's two
  // ramps after it is heard.
  if (tone_heard_after != 0 && poster.last_tone != 0) {
    until = std::max(until, poster.last_tone + tone_heard_after + 2 * kToneRampMicros);
  }
  return until;
}

namespace {

// Draws the text screen's cells into the picture, marking what changed.
void RenderTextScreen(ShownScreen& screen) {
  screen.glyphs.resize(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextIndices(screen.cells, screen.cursor_column, screen.cursor_row, screen.blink,
                    screen.glyphs.data(), kTextPixelWidth);
  DiffPicture(screen.picture, screen.glyphs.data(), kTextPixelWidth, kTextPixelHeight, kTextPalette,
              screen.scratch);
}

}  // namespace

void ApplyPosted(ShownScreen& screen, const Posted& posted) {
  if (posted.text) {
    screen.text = true;
    screen.cells = *posted.cells;
    screen.cursor_column = posted.cursor_column;
    screen.cursor_row = posted.cursor_row;
    RenderTextScreen(screen);
  } else {
    screen.text = false;
    ApplyChange(screen.picture, posted.change);
  }
}

bool FollowBlink(ShownScreen& screen, uint64_t now) {
  const BlinkPhase phase = BlinkPhaseAt(now);
  if (!screen.text || (phase.cursor_on == screen.blink.cursor_on &&
                       phase.characters_on == screen.blink.characters_on)) {
    return false;
  }
  screen.blink = phase;
  // A screen with no picture yet keeps the new phase but is not drawn, so the call reports no
  // change.
  if (screen.picture.width == 0) return false;
  RenderTextScreen(screen);
  return true;
}

}  // namespace kalmir
