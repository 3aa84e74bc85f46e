// The desktop backend, put together: its state (sdl_state), the display
// thread that owns the window (sdl_display, sdl_window, sdl_input), the sound
// device (sdl_audio), and the mailbox through which the program's thread
// posts its stamped timeline and takes its input (sdl_mailbox). Closing waits
// until the timeline has played out, the last tone included.
#include "platform/backends/sdl/sdl_backend.h"

#include <algorithm>
#include <future>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/backends/sdl/sdl_display.h"
#include "platform/backends/sdl/sdl_mailbox.h"
#include "platform/backends/sdl/sdl_state.h"
#include "platform/backends/sdl/sdl_window.h"

namespace kalmir {

std::unique_ptr<Backend> CreateSdlBackend(const SdlBackendOptions& options, std::string& error) {
#if defined(__linux__)
  // Sleep as precisely as the kernel can: the default slack of 50 us would
  // otherwise be added to every wait.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  auto state = std::make_unique<SdlState>();
  state->options = options;
  if (!options.timeline_log.empty() && !state->log.Open(options.timeline_log)) {
    error = "cannot write the timeline log " + options.timeline_log;
    return nullptr;
  }
  if (std::string failure = StartVideo(*state); !failure.empty()) {
    error = failure;
    return nullptr;
  }
  std::promise<std::string> opened;
  std::future<std::string> outcome = opened.get_future();
  state->display_thread = std::thread(DisplayThread, std::ref(*state), std::move(opened));
  std::string failure = outcome.get();
  if (!failure.empty()) {
    state->display_thread.join();
    std::replace(failure.begin(), failure.end(), '\n', ' ');
    error = failure;
    return nullptr;
  }
  return MakeMailbox(std::move(state));
}

}  // namespace kalmir
