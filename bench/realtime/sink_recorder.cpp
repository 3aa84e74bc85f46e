// Records what parec reads from the sink's monitor, and when.
//
//   parec ... --raw | sink_recorder OUT.raw OUT.timing
//
// Copies the raw 16-bit mono stream to OUT.raw. Every read is timed on the
// monotonic clock and written to OUT.timing as "<us> <frames read so far>".
// A frame is never read before it was played, so the lower edge of those
// points is the sink's own clock against the monotonic one
// (bench/realtime/realtime_report fits it).
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {
uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sink_recorder OUT.raw OUT.timing\n");
    return 2;
  }
  std::FILE* raw = std::fopen(argv[1], "wb");
  std::FILE* timing = std::fopen(argv[2], "w");
  if (raw == nullptr || timing == nullptr) return 1;
  static char buffer[4096];
  uint64_t bytes = 0;
  while (true) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    const uint64_t now = Now();
    bytes += uint64_t(n);
    std::fprintf(timing, "%llu %llu\n", (unsigned long long)now, (unsigned long long)(bytes / 2));
    std::fwrite(buffer, 1, size_t(n), raw);
  }
  std::fclose(raw);
  std::fclose(timing);
  return 0;
}
