// The program's side of the real-time benchmark: the desktop backend, with
// its timeline log, running a text screen that echoes keys and then the real
// graphics stages.
//
//   realtime_session TIMELINE_LOG CPU_LOG
//   realtime_session --pages TIMELINE_LOG CPU_LOG
//
// Text: a blank screen with no cursor; each typed letter appears in the next
// cell; Enter ends it. Graphics: the stage sequence with three phrases and
// end times hours away, so Stage 1 ends on the key that the probe presses
// during its second cycle and Stage 2 after one pass. Meanwhile a thread
// writes the process's CPU time to CPU_LOG every 50 ms:
//   cpu <monotonic us> <user+system us>
// and at the end the peak resident memory:
//   peak_kib <KiB>
//
// With --pages it runs the real program instead, from its first page, and
// tells on standard error, at once, each text screen and tone edge it shows
// ("text <us>", "tone <us> <hz>"), so that a user's script can type as soon
// as a page shows or a beep sounds; "started <us>" comes first.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/program.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "platform/runtime/console.h"

namespace {

uint64_t MonotonicMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// CPU time so far of the process (RUSAGE_SELF) or the calling thread
// (RUSAGE_THREAD).
uint64_t CpuMicros(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto micros = [](const timeval& t) {
    return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Each thread's CPU time so far, from /proc, in clock ticks:
//   thread <monotonic us> <name> <ticks>
void LogThreads(std::FILE* log, uint64_t now) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    for (char& c : name) c = c == ' ' ? '_' : c;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    std::fprintf(log, "thread %llu %s.%s %llu\n", (unsigned long long)now, name.c_str(),
                 entry.path().filename().c_str(), utime + stime);
  }
}

// The desktop backend, telling on standard error what the program shows
// and sounds as it does.
class Telling : public kalmir::Backend {
 public:
  explicit Telling(kalmir::Backend& inner) : inner_(inner) {}
  void ShowText(const kalmir::CellGrid& cells, int column, int row) override {
    inner_.ShowText(cells, column, row);
    Tell("text %llu\n", (unsigned long long)MonotonicMicros());
  }
  void ShowPixels(const kalmir::PixelSurface& surface, uint64_t at) override {
    inner_.ShowPixels(surface, at);
  }
  kalmir::Adapter DetectAdapter() override { return inner_.DetectAdapter(); }
  std::optional<kalmir::InputEvent> PollInput() override { return inner_.PollInput(); }
  void WaitForInput() override { inner_.WaitForInput(); }
  uint64_t MonotonicMicros() override { return inner_.MonotonicMicros(); }
  void SleepUntil(uint64_t deadline) override { inner_.SleepUntil(deadline); }
  kalmir::TimeOfDay Now() override { return inner_.Now(); }
  void StartTone(uint16_t hz, uint64_t at) override {
    inner_.StartTone(hz, at);
    Tell("tone %llu %u\n", (unsigned long long)at, unsigned{hz});
  }
  void StopTone(uint64_t at) override {
    inner_.StopTone(at);
    Tell("tone %llu 0\n", (unsigned long long)at);
  }
  void ScheduleMoved(uint64_t from, uint64_t to) override { inner_.ScheduleMoved(from, to); }

 private:
  template <typename... Args>
  static void Tell(const char* format, Args... args) {
    std::fprintf(stderr, format, args...);
    std::fflush(stderr);
  }
  kalmir::Backend& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kalmir;
  const bool pages = argc == 4 && std::string(argv[1]) == "--pages";
  if (pages) ++argv, --argc;
  if (argc != 3) {
    std::fprintf(stderr, "usage: realtime_session [--pages] TIMELINE_LOG CPU_LOG\n");
    return 2;
  }
  if (pages) std::fprintf(stderr, "started %llu\n", (unsigned long long)MonotonicMicros());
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
  // The sampler's own time is the benchmark's, not the program's: it is
  // left out of the process's figure.
  std::thread sampler([&] {
    for (int n = 0; !done; ++n) {
      const uint64_t now = MonotonicMicros();
      const uint64_t own = CpuMicros(RUSAGE_THREAD);
      std::fprintf(cpu_log, "cpu %llu %llu\n", (unsigned long long)now,
                   (unsigned long long)(CpuMicros(RUSAGE_SELF) - own));
      if (n % 5 == 0) LogThreads(cpu_log, now);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  int exit_code = 0;
  if (pages) {
    Telling telling(*backend);
    exit_code = RunProgram(telling);
  } else {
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
      session.Phrases[0].Assign("I am calm");
      session.Phrases[1].Assign("I remember what I read");
      session.Phrases[2].Assign(" I sleep well");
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
               (unsigned long long)CpuMicros(RUSAGE_SELF), usage.ru_maxrss);
  std::fclose(cpu_log);
  return exit_code;
}
