#include "platform/playback/timeline.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "driver/builtin_graphics.h"
#include "picture_pixels.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/graphics/graphics.h"
#include "platform/playback/display_wake.h"
#include "platform/playback/tone_synth.h"
#include "platform/runtime/machine.h"
#include "stages/induction.h"
#include "stages/interim.h"

namespace kalmir {
namespace {

constexpr uint64_t kLatency = 128'000;
constexpr uint64_t kRefresh = 16'667;

Posted DueAt(uint64_t due) {
  Posted p;
  p.due_micros = due;
  return p;
}

PixelSurface Surface(int width, int height, uint8_t colour) {
  PixelSurface s;
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<size_t>(width) * height, colour);
  return s;
}

// The headless backend, posting what the program shows to a timeline as a
// backend that plays it back at kLatency does, with a display that takes
// what is due at every refresh while the program runs. It checks, every
// kCheckEvery refreshes, that the display shows the picture the program had
// a latency before (by the pictures' identities).
class PostingBackend : public HeadlessBackend {
 public:
  static constexpr int kCheckEvery = 3;
  Timeline timeline;
  TimelinePoster poster;
  std::map<uint64_t, uint64_t> identity_at;  // of each picture posted, by its stamp
  size_t buffers_made = 0;                   // pictures filled that were not spares
  size_t checked = 0, refreshes = 0;
  ShownScreen screen;
  std::vector<Posted> ready;
  uint64_t next_refresh = 0;

  PostingBackend() { poster.track_identity = true; }

  void ShowPixels(const PixelSurface& surface, uint64_t at) override {
    HeadlessBackend::ShowPixels(surface, at);
    if (timeline.spare.empty()) ++buffers_made;
    Posted p = TakeSpare(timeline);
    if (PostPicture(poster, surface, at + kLatency, p)) {
      Post(timeline, std::move(p));
      identity_at[at] = poster.graphics_sent.identity;
    } else {
      GiveBack(timeline, std::move(p));
    }
  }

  void SleepUntil(uint64_t deadline) override {
    RefreshUntil(deadline);
    HeadlessBackend::SleepUntil(deadline);
  }

  void RefreshUntil(uint64_t until) {
    for (; next_refresh <= until; next_refresh += kRefresh) {
      TakeDue(timeline, next_refresh, ready);
      for (const Posted& p : ready) ApplyPosted(screen, p);
      GiveBack(timeline, ready);
      if (++refreshes % kCheckEvery != 0 || next_refresh < kLatency) continue;
      auto due = identity_at.upper_bound(next_refresh - kLatency);
      if (due == identity_at.begin()) continue;
      --due;
      const std::vector<uint8_t> shown = RowMajor(screen.picture);
      ASSERT_EQ(PictureIdentity(shown.data(), screen.picture.width, screen.picture.height),
                due->second)
          << "at " << next_refresh;
      ++checked;
    }
  }
};

// A display taking what is due at every refresh shows at each one the
// picture the program had a latency before: through Stage 1's fastest cycle,
// where pictures change every few milliseconds and most never last a
// refresh, and the Interim. Shown pictures come back as spares, so only
// about a latency's worth of pictures is ever allocated.
TEST(Timeline, EachRefreshShowsThePictureTheProgramHadALatencyBefore) {
  struct Case {
    const char* name;
    bool interim;
  };
  for (const Case& c : std::vector<Case>{{"stage 1, cycle 2", false}, {"interim", true}}) {
    SCOPED_TRACE(c.name);
    PostingBackend backend;
    Machine m{backend};
    RegisterBuiltinGraphics(m);
    OpenSurface(m);
    SetTextJustification(m.graphics, HorizontalJustify::kCentre, VerticalJustify::kCentre);
    SetLettering(m.graphics, {kTriplexFont, 2});
    const uint64_t start = backend.now_micros;
    if (c.interim) {
      InterimStage(m);
    } else {
      SessionRunState run;
      run.StepDelay = 3;
      InductionCycle(m, run);
    }
    backend.RefreshUntil(backend.now_micros + kLatency + kRefresh);
    ASSERT_GT(backend.identity_at.size(), 5u);
    EXPECT_GT(backend.checked, (backend.now_micros - start) / kRefresh / 4);
    EXPECT_TRUE(backend.timeline.pending.empty());
    // At most the pictures of a latency and a refresh are in the timeline
    // at once; the rest are spares used again.
    const double per_micro =
        double(backend.identity_at.size()) / double(backend.now_micros - start);
    EXPECT_LE(backend.buffers_made, per_micro * (kLatency + 3 * kRefresh) + 8)
        << backend.identity_at.size() << " pictures";
  }
}

TEST(Timeline, TakeDueTakesInOrderUpToTheMomentAndTellsTheNext) {
  struct Case {
    std::vector<uint64_t> due;
    uint64_t until;
    size_t taken;
    uint64_t next;
  };
  for (const Case& c : std::vector<Case>{{{}, 100, 0, kNothingDue},
                                         {{10, 20, 30}, 5, 0, 10},
                                         {{10, 20, 30}, 20, 2, 30},
                                         {{10, 20, 30}, 30, 3, kNothingDue},
                                         {{10, 10, 40}, 10, 2, 40}}) {
    Timeline t;
    for (uint64_t due : c.due) Post(t, DueAt(due));
    std::vector<Posted> ready;
    EXPECT_EQ(TakeDue(t, c.until, ready), c.next);
    ASSERT_EQ(ready.size(), c.taken);
    for (size_t i = 0; i < ready.size(); ++i) EXPECT_EQ(ready[i].due_micros, c.due[i]);
    if (!c.due.empty()) {
      EXPECT_EQ(t.last_due, c.due.back());
    }
  }
}

// The text screen travels only when it changed; the graphics surface after it
// goes whole, and a graphics picture that did not change does not travel.
TEST(Timeline, APictureIsPostedOnlyWhenItChanged) {
  TimelinePoster poster;
  CellGrid cells{};
  cells[0] = 'A';
  Posted p;
  struct Step {
    const char* what;
    char first_char;
    int cursor_column;
    bool posted;
  };
  for (const Step& s : std::vector<Step>{{"first screen", 'A', 1, true},
                                         {"the same", 'A', 1, false},
                                         {"cursor moved", 'A', 2, true},
                                         {"a character changed", 'B', 2, true},
                                         {"the same again", 'B', 2, false}}) {
    cells[0] = static_cast<uint8_t>(s.first_char);
    EXPECT_EQ(PostText(poster, cells, s.cursor_column, 25, 0, p), s.posted) << s.what;
  }
  EXPECT_TRUE(StartsGraphics(poster));

  PixelSurface surface = Surface(16, 8, 0);
  ASSERT_TRUE(PostPicture(poster, surface, 5, p));
  EXPECT_TRUE(p.change.whole);
  EXPECT_EQ(p.due_micros, 5u);
  EXPECT_FALSE(StartsGraphics(poster));
  EXPECT_FALSE(PostPicture(poster, surface, 6, p));
  surface.pixels[9] = 1;
  ASSERT_TRUE(PostPicture(poster, surface, 7, p));
  EXPECT_FALSE(p.change.whole);
  EXPECT_EQ(p.change.tiles, std::vector<uint32_t>{1});
  // After the text screen, the surface goes whole again.
  EXPECT_TRUE(PostText(poster, cells, 2, 25, 8, p));
  ASSERT_TRUE(PostPicture(poster, surface, 9, p));
  EXPECT_TRUE(p.change.whole);
  // A surface without its pixels is no picture.
  PixelSurface empty = Surface(4, 4, 0);
  empty.pixels.clear();
  EXPECT_FALSE(PostPicture(poster, empty, 10, p));
}

TEST(Timeline, PlayedOutWhenTheLastPictureIsDueAndTheLastToneHeard) {
  struct Case {
    const char* name;
    uint64_t last_due, last_tone, heard_after, until;
  };
  for (const Case& c :
       std::vector<Case>{{"no tone", 500, 0, 100, 500},
                         {"no sound device", 500, 450, 0, 500},
                         {"the tone heard later", 500, 450, 100, 450 + 100 + 2 * kToneRampMicros},
                         {"the picture later", 9'000, 450, 100, 9'000}}) {
    Timeline t;
    Post(t, DueAt(c.last_due));
    TimelinePoster poster;
    if (c.last_tone != 0) NoteTone(poster, 0, c.last_tone);
    EXPECT_EQ(PlayedOutAt(t, poster, c.heard_after), c.until) << c.name;
  }
}

// The cursor blinks on the text screen, redrawn only as it turns; a graphics
// picture never blinks.
TEST(Timeline, TheTextCursorBlinksOnTheTextScreenOnly) {
  TimelinePoster poster;
  CellGrid cells{};
  for (size_t i = 1; i < cells.size(); i += 2) cells[i] = 7;
  Posted text;
  ASSERT_TRUE(PostText(poster, cells, 1, 1, 0, text));
  ShownScreen screen;
  screen.blink = BlinkPhaseAt(0);
  ApplyPosted(screen, text);
  const std::vector<uint8_t> first = RowMajor(screen.picture);
  EXPECT_FALSE(FollowBlink(screen, 1));
  EXPECT_TRUE(FollowBlink(screen, kCursorBlinkMicros + 1));
  EXPECT_NE(RowMajor(screen.picture), first);
  EXPECT_FALSE(FollowBlink(screen, kCursorBlinkMicros + 2));

  PixelSurface surface = Surface(16, 8, 1);
  Posted picture;
  ASSERT_TRUE(PostPicture(poster, surface, 0, picture));
  ApplyPosted(screen, picture);
  const std::vector<uint8_t> graphics = RowMajor(screen.picture);
  for (uint64_t t = 0; t < 10 * kCursorBlinkMicros; t += kCursorBlinkMicros / 2) {
    EXPECT_FALSE(FollowBlink(screen, t));
  }
  EXPECT_EQ(RowMajor(screen.picture), graphics);
}

}  // namespace
}  // namespace kalmir
