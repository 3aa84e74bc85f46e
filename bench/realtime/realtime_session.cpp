// The program's side of the real-time benchmark: the desktop backend, with
// its timeline log, running a text screen that echoes keys and then the real
// graphics stages.
//
//   realtime_session TIMELINE_LOG CPU_LOG
//
// Text: a blank screen with no cursor; each typed letter appears in the next
// cell; Enter ends it. Graphics: the stage sequence with three phrases and
// end times hours away, so Stage 1 ends on the key that the probe presses
// during its second cycle and Stage 2 after one pass. Meanwhile a thread
// writes the process's CPU time to CPU_LOG every 50 ms:
//   cpu <monotonic us> <user+system us>
// and at the end the peak resident memory:
//   peak_kib <KiB>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/sdl/sdl_backend.h"

namespace {

uint64_t MonotonicMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t CpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) {
    return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void SetPhrase(kalmir::PhraseSlot& slot, const std::string& text) {
  slot.length = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) slot.chars[i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kalmir;
  if (argc != 3) {
    std::fprintf(stderr, "usage: realtime_session TIMELINE_LOG CPU_LOG\n");
    return 2;
  }
  std::FILE* cpu_log = std::fopen(argv[2], "w");
  if (cpu_log == nullptr) return 1;
  std::string error;
  SdlBackendOptions options;
  options.timeline_log = argv[1];
  auto backend = CreateSdlBackend(options, error);
  if (backend == nullptr) {
    std::fprintf(stderr, "realtime_session: %s\n", error.c_str());
    return 1;
  }

  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      std::fprintf(cpu_log, "cpu %llu %llu\n", (unsigned long long)MonotonicMicros(),
                   (unsigned long long)CpuMicros());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  int exit_code = 0;
  {
    Machine m(*backend);
    try {
      // Text: the program's thread shows each key as the console would.
      CellGrid cells{};
      for (size_t i = 0; i < cells.size(); i += 2) cells[i + 1] = 7;
      backend->ShowText(cells, 0, 0);
      size_t at = 0;
      while (true) {
        auto event = backend->PollInput();
        if (!event) {
          backend->WaitForInput();
          continue;
        }
        if (event->kind != InputEvent::Kind::kKey) throw EarlyExit{255};
        if (event->code == '\r') break;
        cells[at] = event->code;
        at = (at + 2) % cells.size();
        backend->ShowText(cells, 0, 0);
      }

      SessionTemplate session;
      session.PhraseCount = 3;
      SetPhrase(session.Phrases[0], "I am calm");
      SetPhrase(session.Phrases[1], "I remember what I read");
      SetPhrase(session.Phrases[2], " I sleep well");
      SessionClock clock;
      const TimeOfDay now = backend->Now();
      clock.Stage1EndHour = clock.SessionEndHour = static_cast<uint16_t>((now.hour + 12) % 24);
      exit_code = RunGraphicsStages(m, session, clock);
    } catch (const EarlyExit& exit) {
      exit_code = exit.exit_code;
    }
  }
  backend.reset();  // plays the timeline out
  done = true;
  sampler.join();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(cpu_log, "cpu %llu %llu\npeak_kib %ld\n", (unsigned long long)MonotonicMicros(),
               (unsigned long long)CpuMicros(), usage.ru_maxrss);
  std::fclose(cpu_log);
  return exit_code;
}
