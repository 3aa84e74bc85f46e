// One render from start to end: the graphics half on a virtual clock, written
// to a file as it runs, with a progress bar on a terminal and Ctrl-C that
// removes the partial file.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "render/media_writer.h"
#include "render/session_timeline.h"

namespace kalmir {

inline constexpr int kExitRenderFailed = 1;         // encoding failed, or no graphics
inline constexpr int kExitRenderInterrupted = 130;  // Ctrl-C, as a shell reports SIGINT
// (SIGTERM, as when a terminal closes, ends it the same way with 143.)

struct RenderJob {
  RenderSession session;
  MediaSettings media;
};

// How the render talks to the person: a progress bar on `bar` (none: quiet),
// a flag that, once set (from a signal handler), ends the render, and
// `started`, called once the output is open, before the first frame.
struct RenderFeedback {
  std::ostream* bar = nullptr;
  const volatile std::sig_atomic_t* stop = nullptr;
  std::function<void()> started;
};

struct RenderOutcome {
  int exit_code = 0;
  uint64_t end_micros = 0;      // the length of the graphics half
  int64_t frames = 0;           // the video's length in frames
  std::string error;            // one line when exit_code is not 0
  bool output_refused = false;  // the output could not be set up: nothing was rendered
};

// Renders `job`. On any failure or interruption the output file is removed.
RenderOutcome RenderToFile(const RenderJob& job, const RenderFeedback& feedback);

// Whether the process's standard error is a terminal, for the progress bar.
bool StderrIsTerminal();

// Sets up Ctrl-C and SIGTERM to set the returned flag (to the signal's
// number) for the render in progress, and gives the old handling back when
// the guard goes.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  const volatile std::sig_atomic_t* flag() const;

 private:
  void (*old_interrupt_)(int);
  void (*old_terminate_)(int);
};

}  // namespace kalmir
