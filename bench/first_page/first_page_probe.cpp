// Times one start of a program to its first picture on the screen: starts
// PROGRAM, watches every change of the X display through the Damage
// extension, and reads each changed rectangle back until one holds a pixel
// that is neither black nor what the screen showed before the start. Only
// the middle of the screen (half its width and height) counts: a window
// manager draws its frames and title bars at a window's edges, and a picture
// filling the screen reaches the middle. Then it
// ends the program (SIGTERM, SIGKILL a second later) and prints
//
//   first_frame_ms <from just before exec to the change's report>
//
// or "first_frame_ms none" when nothing showed within TIMEOUT_MS (exit 1).
// The child gets FIRST_PAGE_EXEC_US, the monotonic microseconds just before
// its exec, so a program that reports its own stages can count from there.
//
//   first_page_probe TIMEOUT_MS PROGRAM [ARG...]
//
// Damage events come as the X server draws, so watching costs the server
// next to nothing until the program draws; polling the whole screen instead
// would hold the server up for milliseconds at a time, the program's requests
// with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1'000'000 + uint64_t(t.tv_nsec) / 1000;
}

// The screen's pixels before the start, to tell a picture from the root
// window's own background.
struct Before {
  XImage* image = nullptr;
  uint32_t at(int x, int y) const { return static_cast<uint32_t>(XGetPixel(image, x, y)); }
};

// A shared-memory image of the whole screen, into which a changed rectangle
// is read packed (rows of its own width), as the server writes it.
struct Reader {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
};

// Whether the rectangle holds a pixel that is not black and was not there before.
bool ShowsPicture(Display* d, Window root, Reader& reader, const Before& before,
                  const XRectangle& r) {
  if (r.width == 0 || r.height == 0) return false;
  XImage* image = reader.image;
  const int full_width = image->width, full_height = image->height;
  const int full_stride = image->bytes_per_line;
  image->width = r.width;
  image->height = r.height;
  image->bytes_per_line = r.width * 4;
  const bool read = XShmGetImage(d, root, image, r.x, r.y, AllPlanes);
  image->width = full_width;
  image->height = full_height;
  image->bytes_per_line = full_stride;
  if (!read) return false;
  const auto* pixels = reinterpret_cast<const uint32_t*>(image->data);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const uint32_t pixel = pixels[size_t(y) * r.width + x] & 0xFFFFFF;
      if (pixel != 0 && pixel != (before.at(r.x + x, r.y + y) & 0xFFFFFF)) {
        if (std::getenv("FIRST_PAGE_DEBUG") != nullptr) {
          std::fprintf(stderr, "rect %d,%d %dx%d: pixel %06x at %d,%d\n", r.x, r.y, r.width,
                       r.height, pixel, r.x + x, r.y + y);
        }
        return true;
      }
    }
  }
  return false;
}

void EndChild(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_page_probe TIMEOUT_MS PROGRAM [ARG...]\n");
    return 2;
  }
  const uint64_t timeout = uint64_t(std::atoll(argv[1])) * 1000;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "first_page_probe: no display\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error) || !XShmQueryExtension(d)) {
    std::fprintf(stderr, "first_page_probe: the X server lacks Damage or MIT-SHM\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  const int width = DisplayWidth(d, DefaultScreen(d));
  const int height = DisplayHeight(d, DefaultScreen(d));
  // Every drawing on the screen, child windows' included, as raw rectangles.
  XDamageCreate(d, root, XDamageReportRawRectangles);
  Before before{XGetImage(d, root, 0, 0, width, height, AllPlanes, ZPixmap)};
  Reader reader;
  reader.image =
      XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)), DefaultDepth(d, DefaultScreen(d)),
                      ZPixmap, nullptr, &reader.shm, width, height);
  if (before.image == nullptr || reader.image == nullptr || reader.image->bits_per_pixel != 32) {
    std::fprintf(stderr, "first_page_probe: wants a 24-bit screen\n");
    return 2;
  }
  reader.shm.shmid =
      shmget(IPC_PRIVATE, size_t(reader.image->bytes_per_line) * height, IPC_CREAT | 0600);
  reader.shm.shmaddr = reader.image->data = static_cast<char*>(shmat(reader.shm.shmid, nullptr, 0));
  reader.shm.readOnly = False;
  XShmAttach(d, &reader.shm);
  shmctl(reader.shm.shmid, IPC_RMID, nullptr);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
  }

  const uint64_t start = Now();
  const pid_t child = fork();
  if (child == 0) {
    setenv("FIRST_PAGE_EXEC_US", std::to_string(Now()).c_str(), 1);
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  uint64_t seen = 0;
  std::vector<XRectangle> changed;
  const int fd = ConnectionNumber(d);
  while (seen == 0 && Now() < start + timeout) {
    if (XPending(d) == 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 5);
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      continue;
    }
    const uint64_t reported = Now();
    changed.clear();
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == damage_event + XDamageNotify) {
        changed.push_back(reinterpret_cast<XDamageNotifyEvent&>(e).area);
      }
    }
    for (const XRectangle& r : changed) {
      // The part of the rectangle in the middle of the screen.
      const int x0 = std::max<int>(r.x, width / 4),
                x1 = std::min<int>(r.x + r.width, width * 3 / 4);
      const int y0 = std::max<int>(r.y, height / 4),
                y1 = std::min<int>(r.y + r.height, height * 3 / 4);
      if (x0 >= x1 || y0 >= y1) continue;
      const XRectangle middle{short(x0), short(y0), static_cast<unsigned short>(x1 - x0),
                              static_cast<unsigned short>(y1 - y0)};
      if (ShowsPicture(d, root, reader, before, middle)) {
        seen = reported;
        break;
      }
    }
  }
  EndChild(child);
  XDestroyImage(before.image);
  XShmDetach(d, &reader.shm);
  shmdt(reader.shm.shmaddr);
  XCloseDisplay(d);
  if (seen == 0) {
    std::printf("first_frame_ms none\n");
    return 1;
  }
  std::printf("first_frame_ms %.2f\n", double(seen - start) / 1000.0);
  return 0;
}
