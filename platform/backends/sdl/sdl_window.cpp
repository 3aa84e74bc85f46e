#include "platform/backends/sdl/sdl_window.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <pthread.h>
#endif

#include <algorithm>

#include "platform/backends/sdl/sdl_mailbox.h"

namespace kalmir {
namespace {

// The window's size when not full-screen, where the desktop has room.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

// The window's place on the first display's usable area, less the frame
// the window manager puts around `window` (none before it has one); where
// the area is not known, the usual size, centred.
SDL_Rect UsableWindowedRect(SDL_Window* window = nullptr) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight};
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window != nullptr && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    usable = {usable.x + left, usable.y + top, usable.w - left - right, usable.h - top - bottom};
  }
  return WindowedRect(usable);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// When another program kills the window (xkill, XKillClient), the X server
// drops the connection, and Xlib's default is to print the error and end the
// process with exit code 1. The loss is a closed window instead: the quiet
// handler prints nothing, and the exit handler, instead of ending the process,
// marks the window lost and hands the program a quit, as closing the window
// does. Xlib then asks nothing more of the dead connection. Both are looked up
// at run time, since the exit handler is only in libX11 from 1.7 on; without
// it the old behaviour stays.
using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);

int QuietIoError(Display*) {
  return 0;
}

void OnConnectionLost(Display*, void* user) {
  SdlState& s = *static_cast<SdlState*>(user);
  s.window_lost = true;
  // Lost while the window closes (the display went away as the program
  // ended): SDL is waiting there for the window's last event, and Xlib, once
  // this returns, would go on waiting on the dead connection for ever, a
  // core busy. Nothing is left for the display thread to do: it ends here,
  // and the program's thread, which waits for it, goes on to end the program.
  if (s.closing_window) pthread_exit(nullptr);
  HandOverInput(s, {InputEvent{.kind = InputEvent::Kind::kQuit}});
}

void WatchConnection(SdlState& s) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(s.window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return;
  auto set_handler =
      reinterpret_cast<SetIoErrorHandler>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
  auto set_exit_handler =
      reinterpret_cast<SetIoErrorExitHandler>(SDL_LoadFunction(xlib, "XSetIOErrorExitHandler"));
  if (set_handler != nullptr && set_exit_handler != nullptr) {
    set_handler(QuietIoError);
    set_exit_handler(info.info.x11.display, OnConnectionLost, &s);
  }
  // SDL itself keeps libX11 loaded for as long as the window lives.
  SDL_UnloadObject(xlib);
}
// Whether a window manager runs on the X display: one that keeps to the
// desktop's conventions names itself on the root window. Asked on a
// connection of its own, since SDL's exists only with a window.
bool WindowManagerRuns() {
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return true;
  using OpenDisplay = Display* (*)(const char*);
  using CloseDisplay = int (*)(Display*);
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                    unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using DefaultRoot = Window (*)(Display*);
  auto open = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(xlib, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(xlib, "XCloseDisplay"));
  auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(xlib, "XInternAtom"));
  auto get = reinterpret_cast<GetWindowProperty>(SDL_LoadFunction(xlib, "XGetWindowProperty"));
  auto free = reinterpret_cast<Free>(SDL_LoadFunction(xlib, "XFree"));
  auto root = reinterpret_cast<DefaultRoot>(SDL_LoadFunction(xlib, "XDefaultRootWindow"));
  bool runs = true;  // when in doubt, ask for full screen as always
  Display* display = open != nullptr && close != nullptr && intern != nullptr && get != nullptr &&
                             free != nullptr && root != nullptr
                         ? open(nullptr)
                         : nullptr;
  if (display != nullptr) {
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    runs = check != 0 &&
           get(display, root(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left,
               &data) == Success &&
           type == XA_WINDOW && items == 1;
    if (data != nullptr) free(data);
    close(display);
  }
  SDL_UnloadObject(xlib);
  return runs;
}
#else
void WatchConnection(SdlState&) {}
bool WindowManagerRuns() {
  return true;
}
#endif

}  // namespace

std::string StartVideo(SdlState& s) {
  // Keep the screen awake for the whole session, whatever the environment says.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0", SDL_HINT_OVERRIDE);
  // The window's framebuffer in the machine's memory: the picture changes by
  // small parts, which it pushes to the screen without a pass over the rest.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const bool video_ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  s.log.Line("start video %llu", static_cast<unsigned long long>(ClockMicros()));
  std::string error = video_ok ? "" : std::string("cannot open the display: ") + SDL_GetError();
  // Without a display SDL falls back to drivers that show nothing; those
  // serve only when asked for by name (tests, benchmarks), never to run a
  // session nobody can see.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::string driver = video_ok ? SDL_GetCurrentVideoDriver() : "";
  if (video_ok && (driver == "offscreen" || driver == "dummy") &&
      (asked == nullptr || *asked == 0)) {
    error = "cannot open the display: no display found (is DISPLAY or WAYLAND_DISPLAY set?)";
  }
  if (!error.empty()) {
    SDL_Quit();
    SDL_TLSCleanup();
  }
  return error;
}

std::string OpenWindow(SdlState& s) {
  std::string error;
  // Full screen, the window starts as large as the desktop, at its corner:
  // then it covers the screen even where no window manager acts on the
  // full-screen request.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
    desktop.w = kWindowWidth;
    desktop.h = kWindowHeight;
  }
  s.full_screen = s.options.full_screen;
  const SDL_Rect windowed = UsableWindowedRect();
  // Without a window manager nobody answers the full-screen request, and SDL
  // waits 100 ms for the answer before the window shows. A window without a
  // frame at the desktop's size covers the screen there just the same. Under
  // a window manager the request is answered within milliseconds, and only
  // with its answer is the window's size the one the first page is drawn at.
  const bool ask_full_screen =
      s.full_screen && (std::string(SDL_GetCurrentVideoDriver()) != "x11" || WindowManagerRuns());
  s.window = s.full_screen ? SDL_CreateWindow("KALMIR", 0, 0, desktop.w, desktop.h,
                                              (ask_full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                               : SDL_WINDOW_BORDERLESS) |
                                                  SDL_WINDOW_RESIZABLE)
                           : SDL_CreateWindow("KALMIR", windowed.x, windowed.y, windowed.w,
                                              windowed.h, SDL_WINDOW_RESIZABLE);
  if (s.window == nullptr || SDL_GetWindowSurface(s.window) == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    SDL_Quit();
    SDL_TLSCleanup();
    return error;
  }
  s.log.Line("start window %llu", static_cast<unsigned long long>(ClockMicros()));
  WatchConnection(s);
  SDL_DisableScreenSaver();
  SDL_ShowCursor(s.full_screen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  UpdateRefresh(s);
  return "";
}

void CloseWindow(SdlState& s) {
  // A window another program killed has taken the connection with it: SDL
  // would wait on the dead connection for the window's last events, for
  // ever. The process is about to end, which lets everything go.
  s.closing_window = true;
  if (!s.window_lost) {
    SDL_DestroyWindow(s.window);
    SDL_Quit();
  }
  SDL_TLSCleanup();  // this thread's error text, which SDL keeps per thread
}

void UpdateRefresh(SdlState& s) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(s.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    s.refresh_micros = 1000000 / static_cast<uint64_t>(mode.refresh_rate);
  }
}

void SetFullScreen(SdlState& s, bool on) {
  if (on) {
    // Cover the desktop as a plain window first, for want of a window manager.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(s.window)), &bounds) == 0) {
      SDL_SetWindowPosition(s.window, bounds.x, bounds.y);
      SDL_SetWindowSize(s.window, bounds.w, bounds.h);
    }
  }
  if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  s.full_screen = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  if (!on) {
    s.frame_fitted = false;
    const SDL_Rect windowed = UsableWindowedRect(s.window);
    SDL_SetWindowSize(s.window, windowed.w, windowed.h);
    SDL_SetWindowPosition(s.window, windowed.x, windowed.y);
  }
}

void FitWindowFrame(SdlState& s) {
  if (s.full_screen || s.frame_fitted) return;
  SDL_Rect usable{};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 ||
      SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) != 0 ||
      top + left + bottom + right == 0) {
    return;  // not framed yet, or never
  }
  s.frame_fitted = true;
  const SDL_Rect r = UsableWindowedRect(s.window);
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  SDL_GetWindowPosition(s.window, &x, &y);
  // Only a window that does not fit is moved: one the user placed stays.
  if (w <= r.w && h <= r.h && x - left >= usable.x && y - top >= usable.y &&
      x + w + right <= usable.x + usable.w && y + h + bottom <= usable.y + usable.h) {
    return;
  }
  SDL_SetWindowSize(s.window, r.w, r.h);
  SDL_SetWindowPosition(s.window, r.x, r.y);
}

SDL_Rect WindowedRect(const SDL_Rect& usable) {
  SDL_Rect r{0, 0, kWindowWidth, kWindowHeight};
  if (r.w > usable.w || r.h > usable.h) r = AspectRect(usable.w, usable.h);
  return {usable.x + (usable.w - r.w) / 2, usable.y + (usable.h - r.h) / 2, r.w, r.h};
}

SDL_Rect AspectRect(int output_width, int output_height) {
  int width = output_width;
  int height = output_width * 3 / 4;
  if (height > output_height) {
    height = output_height;
    width = output_height * 4 / 3;
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

}  // namespace kalmir
