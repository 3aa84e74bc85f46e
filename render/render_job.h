// One render from start to end: the graphics half on a virtual clock, written
// as it runs to a temporary file beside the output, with a progress bar on a
// terminal. Only a complete render is renamed onto the output: Ctrl-C, a
// failure or a full disk leaves an earlier file of that name as it was.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "driver/exit_codes.h"
#include "render/media_writer.h"
#include "render/session_timeline.h"

namespace kalmir {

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

// Renders `job`. An output that exists and is not a regular file (a
// directory, a device, a fifo, or a link to one) is refused. On any failure
// or interruption the temporary file is removed and the output left alone.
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
