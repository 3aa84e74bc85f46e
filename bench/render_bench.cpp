// How fast `kalmir render` writes a 30-minute session, against real time, and
// the most memory it takes: sound only, then video and sound at 1280x960 and
// 30 frames a second. The targets are 500 and 20 times faster than real time,
// and under 200 MiB.
//
//   build/render_bench [stage1 HH.MM] [total HH.MM] [directory]
//
// Each render runs in a child process of its own, so that its peak memory
// is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "driver/stage_clock.h"
#include "render/render_job.h"

namespace {

struct Measured {
  double wall = 0, cpu = 0, session = 0, peak_mib = 0;
};

double Seconds(const timeval& t) {
  return t.tv_sec + t.tv_usec / 1e6;
}

kalmir::RenderJob Job(const std::string& stage1, const std::string& total,
                      const std::string& path) {
  kalmir::RenderJob job;
  const char* phrases[] = {"I am calm and at ease", "Every breath is slow", "I sleep deeply"};
  job.session.session.PhraseCount = 3;
  for (int i = 0; i < 3; ++i) job.session.session.Phrases[i].Assign(phrases[i]);
  job.session.stage1 = *kalmir::SplitHhMm(stage1);
  job.session.total = *kalmir::SplitHhMm(total);
  job.session.start = {21, 0, 0, 0};
  job.media.path = path;
  return job;
}

// Renders in a child; the child reports the session's length through a pipe.
bool Measure(const kalmir::RenderJob& job, Measured& m) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const kalmir::RenderOutcome outcome = kalmir::RenderToFile(job, {});
    if (outcome.exit_code != 0) std::fprintf(stderr, "render_bench: %s\n", outcome.error.c_str());
    const double length = outcome.end_micros / 1e6;
    if (write(fds[1], &length, sizeof length) != sizeof length) _exit(1);
    _exit(outcome.exit_code);
  }
  close(fds[1]);
  if (read(fds[0], &m.session, sizeof m.session) != sizeof m.session) m.session = 0;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  m.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  m.peak_mib = usage.ru_maxrss / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Report(const char* what, const Measured& m, double target) {
  const double speed = m.session / m.wall;
  const bool ok = speed >= target && m.peak_mib < 200;
  std::printf(
      "%-22s session %7.1f s  wall %6.2f s  cpu %6.2f s  %7.1fx real time (target %gx)  "
      "peak %6.1f MiB  %s\n",
      what, m.session, m.wall, m.cpu, speed, target, m.peak_mib, ok ? "ok" : "MISSED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string stage1 = argc > 1 ? argv[1] : "0.15";
  const std::string total = argc > 2 ? argv[2] : "0.29";
  const std::string dir = argc > 3 ? argv[3] : "/tmp";
  bool ok = true;
  struct Case {
    const char* what;
    const char* file;
    double target;
  };
  const Case cases[] = {
      {"sound only (.flac)", "render_bench.flac", 500},
      {"video 1280x960 (.mkv)", "render_bench.mkv", 20},
  };
  for (const Case& c : cases) {
    Measured m;
    const std::string path = dir + "/" + c.file;
    if (!Measure(Job(stage1, total, path), m)) {
      std::printf("%s: the render failed\n", c.what);
      return 1;
    }
    ok = Report(c.what, m, c.target) && ok;
    std::remove(path.c_str());
  }
  return ok ? 0 : 1;
}
