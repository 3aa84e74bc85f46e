// The graphics half of a session run on a virtual clock for a render: the
// phrases and the two times come from the command line instead of the form,
// the time of day starts where asked and advances with virtual time, so both
// end tests behave as in a session. Every picture shown and every tone edge
// goes, stamped, to a TimelineSink, which turns the timeline into a file.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/stage_clock.h"
#include "platform/backend.h"
#include "platform/backends/headless/headless_backend.h"
#include "types/session_template.h"

namespace kalmir {

// What the form would have given, and when the session starts.
struct RenderSession {
  SessionTemplate session;
  StageDuration stage1;                      // the Stage 1 Time
  StageDuration total;                       // the Total Session Time
  TimeOfDay start;                           // the time of day the graphics half starts at
  std::optional<uint64_t> key_after_micros;  // a key pressed this far into it
  Adapter adapter = Adapter::kEgaVga;
};

// Runs the graphics half on `backend`, whose virtual clock stands at 0: sets
// the time of day and the key script, the stage clock from the two times,
// then Stage 1 to Terminate. Returns the program's exit code (0, or 1 when
// the surface cannot be opened); `backend.now_micros` is then the end.
int RunGraphicsHalf(HeadlessBackend& backend, const RenderSession& render);

// The key a render presses for --key-after: Enter, as good as any.
inline constexpr uint8_t kRenderKey = 13;

// Told the timeline as the session makes it.
class TimelineSink {
 public:
  virtual ~TimelineSink() = default;
  // Whether the sink needs the pictures; without, none is copied.
  virtual bool WantsPictures() const = 0;
  // Virtual time passes up to `to` micros; `picture` (none before the first)
  // is what is shown all that while.
  virtual void Advance(uint64_t to, const PixelSurface* picture) = 0;
  // The tone starts (hz > 0) or stops (hz 0) at `micros`.
  virtual void ToneEdge(uint64_t micros, uint16_t hz) = 0;
};

// The headless backend with a sink: each picture shown is copied as it was at
// that moment, and each sleep first hands the time it skips to the sink.
class RenderBackend : public HeadlessBackend {
 public:
  explicit RenderBackend(TimelineSink& sink) : sink_(sink) {}

  void ShowPixels(const PixelSurface& surface, uint64_t at) override;
  void SleepUntil(uint64_t deadline) override;
  void StartTone(uint16_t hz, uint64_t at) override;
  void StopTone(uint64_t at) override;

  // The picture shown last; none before the first.
  const PixelSurface* picture() const { return has_picture_ ? &picture_ : nullptr; }

 private:
  TimelineSink& sink_;
  PixelSurface picture_;  // a copy of the last surface shown
  bool has_picture_ = false;
};

}  // namespace kalmir
