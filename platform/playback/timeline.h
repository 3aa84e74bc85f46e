// The program's timeline of pictures and tones, as a backend that plays it
// back at a latency keeps it.
//
// The program's side posts every text screen and graphics picture it shows,
// stamped with the moment it belongs to, as the tiles that changed
// (`PostText`, `PostPicture`); the tone's starts and stops are counted as
// they are asked for (`NoteTone`). The display's side takes what is due by a
// moment (`TakeDue`), applies it to what it shows (`ApplyPosted`) and keeps
// the text cursor blinking (`FollowBlink`). Pictures shown go back as spares,
// so that their buffers are reused and a busy stage allocates nothing.
//
// Free of any window system and of threads: the desktop backend calls the
// `Timeline` functions under its lock (its program's and display threads
// share it), the browser backend, with one thread, calls them directly.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/playback/picture.h"
#include "platform/playback/text_renderer.h"

namespace kalmir {

// One picture of the timeline, as the program showed it.
struct Posted {
  uint64_t due_micros = 0;  // when the display is to show it
  bool text = false;
  // A text screen. Held by pointer: pictures move to the display and back
  // several hundred times a second, and moving these 4000 bytes would copy them.
  std::unique_ptr<CellGrid> cells;
  int cursor_column = 0, cursor_row = 0;
  PictureChange change;  // a graphics picture: the tiles that changed
};

// The pictures between the two sides.
struct Timeline {
  std::deque<Posted> pending;  // posted and not yet shown, in order
  std::vector<Posted> spare;   // shown ones, kept for their buffers
  uint64_t last_due = 0;       // when the last one posted is due
};

// A picture to fill, with the buffers of one already shown.
Posted TakeSpare(Timeline& t);

// Adds a filled picture to the end of the timeline.
void Post(Timeline& t, Posted&& p);

// Moves every picture due by `until` from the timeline to `ready`, in order.
// Returns when the next one left is due (kNothingDue if none).
uint64_t TakeDue(Timeline& t, uint64_t until, std::vector<Posted>& ready);

// Hands the pictures of `ready` back as spares and empties it.
void GiveBack(Timeline& t, std::vector<Posted>& ready);

// Hands back a picture taken with TakeSpare that was not posted.
void GiveBack(Timeline& t, Posted&& unposted);

// What the program's side remembers of what it posted.
struct TimelinePoster {
  bool showing_text = false;  // the text screen was posted last
  CellGrid text_shown{};
  int cursor_column = 0, cursor_row = 0;
  SentPicture graphics_sent;    // what was last posted of the graphics surface
  bool track_identity = false;  // keep graphics_sent.identity (a benchmark reads it)
  bool tone_on = false;         // the last request started the tone
  uint64_t last_tone = 0;       // the stamp of the last tone request, 0 before any
};

// Fills `p` with the text screen due at `due`. Returns false, leaving `p` as
// it was, when the screen and cursor are those posted last.
bool PostText(TimelinePoster& poster, const CellGrid& cells, int cursor_column, int cursor_row,
              uint64_t due, Posted& p);

// Fills `p` with the tiles of `surface` that changed since the last picture
// posted, due at `due`; after the text screen, the surface goes whole.
// Returns false when nothing changed (or the surface is not a picture): `p`
// then goes back as a spare.
bool PostPicture(TimelinePoster& poster, const PixelSurface& surface, uint64_t due, Posted& p);

// Whether the graphics stage starts with this picture: the text screen was
// posted last. For a backend that fixes its pictures' latency per stage.
inline bool StartsGraphics(const TimelinePoster& poster) {
  return poster.showing_text;
}

// Counts a start (hz > 0) or stop of the tone at `at`.
void NoteTone(TimelinePoster& poster, uint16_t hz, uint64_t at);

// When the timeline has played out, for a backend closing: its last picture
// shown and the last tone's stop heard, `tone_heard_after` after its stamp.
uint64_t PlayedOutAt(const Timeline& t, const TimelinePoster& poster, uint64_t tone_heard_after);

// What the display shows.
struct ShownScreen {
  Picture picture;  // the text screen's glyphs or the graphics surface, at its own size
  bool text = true;
  CellGrid cells{};  // the text screen shown, for redrawing as the cursor blinks
  int cursor_column = 0, cursor_row = 0;
  BlinkPhase blink;
  std::vector<uint8_t> glyphs;  // the text screen drawn, kTextPixelWidth x kTextPixelHeight
  PictureChange scratch;
};

// Applies a picture of the timeline to `screen`, marking the tiles it changed.
void ApplyPosted(ShownScreen& screen, const Posted& posted);

// Redraws the text screen where the cursor's or the characters' blink
// turned at `now`. Returns whether it did.
bool FollowBlink(ShownScreen& screen, uint64_t now);

}  // namespace kalmir
