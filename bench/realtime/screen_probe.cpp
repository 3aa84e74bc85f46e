// The user's side of the real-time benchmark: types keys into the X display
// with XTest and watches what reaches the screen with XShmGetImage.
//
//   screen_probe OUT KEYS SURFACE_WIDTH SURFACE_HEIGHT END_KEY_AFTER_MS
//
// Types KEYS letters 60 to 140 ms apart, then Enter, then one more letter
// END_KEY_AFTER_MS after the Enter. Meanwhile it samples the 4:3 picture in
// the middle of the screen as fast as it can and writes a line to OUT each
// time the screen changes:
//   sample <monotonic us, middle of the capture> <picture identity> <raw hash>
// where the identity is that of the surface's drawn pixels, read back from
// the screen at SURFACE_WIDTH x SURFACE_HEIGHT (platform/playback/picture). Key lines:
//   key <monotonic us> <keysym name>
// It ends on SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/playback/picture.h"

namespace {

std::atomic<bool> stop{false};
void OnSignal(int) {
  stop = true;
}

uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}

void Press(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: screen_probe OUT KEYS SURFACE_WIDTH SURFACE_HEIGHT END_KEY_AFTER_MS\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  const int keys = std::atoi(argv[2]);
  const int sw = std::atoi(argv[3]), sh = std::atoi(argv[4]);
  const uint64_t end_key_after = uint64_t(std::atoll(argv[5])) * 1000;
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || out == nullptr) return 1;
  const int screen = DefaultScreen(d);
  const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
  // The picture's place: the largest 4:3 rectangle in the middle of the screen.
  int tw = width, th = width * 3 / 4;
  if (th > height) {
    th = height;
    tw = height * 4 / 3;
  }
  const int tx = (width - tw) / 2, ty = (height - th) / 2;

  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                  nullptr, &shm, tw, th);
  shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(d, &shm);
  shmctl(shm.shmid, IPC_RMID, nullptr);

  // For each surface pixel, the screen pixel that shows it.
  std::vector<int> xs(sw), ys(sh);
  for (int x = 0; x < sw; ++x) xs[x] = int((int64_t(x) * tw + sw - 1) / sw);
  for (int y = 0; y < sh; ++y) ys[y] = int((int64_t(y) * th + sh - 1) / sh);
  std::vector<uint8_t> surface(size_t(sw) * sh);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> gap(60'000, 140'000);
  int typed = 0;
  uint64_t next_key = Now() + 3'000'000;  // the window has opened by then
  uint64_t enter_at = 0;
  bool end_key_sent = false;
  uint64_t last_raw = 0;
  XWarpPointer(d, None, RootWindow(d, screen), 0, 0, 0, 0, 200, 200);

  while (!stop) {
    const uint64_t now = Now();
    if (typed < keys && now >= next_key) {
      const KeySym sym = XK_a + typed % 26;
      const uint64_t at = Now();
      Press(d, sym);
      std::fprintf(out, "key %llu %s\n", (unsigned long long)at, XKeysymToString(sym));
      ++typed;
      next_key = at + gap(random);
    } else if (typed == keys && enter_at == 0 && now >= next_key) {
      enter_at = Now();
      Press(d, XK_Return);
      std::fprintf(out, "key %llu Return\n", (unsigned long long)enter_at);
    } else if (enter_at != 0 && !end_key_sent && now >= enter_at + end_key_after) {
      const uint64_t at = Now();
      Press(d, XK_space);
      std::fprintf(out, "key %llu space\n", (unsigned long long)at);
      end_key_sent = true;
    }

    const uint64_t before = Now();
    if (!XShmGetImage(d, RootWindow(d, screen), image, tx, ty, AllPlanes)) break;
    const uint64_t after = Now();
    // A cheap hash of every other pair of pixels tells whether anything
    // changed: no glyph or line is narrower than four screen pixels.
    uint64_t raw = 1469598103934665603ull;
    const auto* words = reinterpret_cast<const uint64_t*>(image->data);
    const size_t count = size_t(image->bytes_per_line) * image->height / 8;
    for (size_t i = 0; i < count; i += 2) raw = (raw ^ words[i]) * 1099511628211ull;
    if (raw != last_raw) {
      last_raw = raw;
      for (int y = 0; y < sh; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(image->data + size_t(ys[y]) * image->bytes_per_line);
        for (int x = 0; x < sw; ++x) surface[size_t(y) * sw + x] = (row[xs[x]] & 0xFFFFFF) != 0;
      }
      const uint64_t identity = kalmir::PictureIdentity(surface.data(), sw, sh);
      std::fprintf(out, "sample %llu %016llx %016llx %llu\n",
                   (unsigned long long)((before + after) / 2), (unsigned long long)identity,
                   (unsigned long long)raw, (unsigned long long)(after - before));
    }
    // A rest keeps the probe from taking a whole core from the program; a
    // sample every 5 to 7 ms still sees every picture that lasts a refresh.
    timespec rest{0, 4'000'000};
    nanosleep(&rest, nullptr);
  }
  std::fflush(out);
  XShmDetach(d, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(d);
  return 0;
}
