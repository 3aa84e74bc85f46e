// The desktop backend on SDL's offscreen video driver and dummy sound driver
// (set for every test by CTest), so it runs without a display.
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/sdl/sdl_window.h"
#include "platform/runtime/console.h"
#include "platform/runtime/speaker.h"

namespace kalmir {
namespace {

std::unique_ptr<Backend> Open() {
  std::string error;
  auto backend = CreateSdlBackend({}, error);
  EXPECT_NE(backend, nullptr) << error;
  EXPECT_TRUE(error.empty());
  return backend;
}

TEST(SdlBackend, OpensKeepsTheScreenAwakeAndReportsEgaVga) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  EXPECT_EQ(backend->DetectAdapter(), Adapter::kEgaVga);
  EXPECT_FALSE(backend->PollInput().has_value());
}

TEST(SdlBackend, ScreenSaverStaysOffEvenWhenTheEnvironmentAllowsIt) {
  setenv("SDL_VIDEO_ALLOW_SCREENSAVER", "1", 1);
  auto backend = Open();
  unsetenv("SDL_VIDEO_ALLOW_SCREENSAVER");
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
}

TEST(SdlBackend, WithoutADisplayItFailsWithAOneLineReason) {
  setenv("SDL_VIDEODRIVER", "no-such-display", 1);
  std::string error;
  auto backend = CreateSdlBackend({}, error);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_EQ(backend, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_NE(error.find("display"), std::string::npos) << error;
  // It can be opened again afterwards.
  EXPECT_NE(Open(), nullptr);
}

// With no display at all SDL would fall back on its offscreen driver; a
// session nobody can see is refused instead.
TEST(SdlBackend, NoDisplayIsNotAnInvisibleWindow) {
  const char* names[] = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    saved[i] = had[i] ? value : "";
    unsetenv(names[i]);
  }
  std::string error;
  auto backend = CreateSdlBackend({}, error);
  if (backend != nullptr) {
    // A machine with a display of another kind (a KMS console, say).
    const std::string driver = SDL_GetCurrentVideoDriver();
    EXPECT_NE(driver, "offscreen");
    EXPECT_NE(driver, "dummy");
    backend.reset();
  } else {
    EXPECT_NE(error.find("display"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
  }
}

TEST(SdlBackend, WithoutASoundDeviceTheProgramRunsSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-sound", 1);
  auto backend = Open();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_NE(backend, nullptr);
  backend->StartTone(440, backend->MonotonicMicros());
  backend->SleepUntil(backend->MonotonicMicros() + 5'000);
  backend->StopTone(backend->MonotonicMicros());
}

TEST(SdlBackend, SleepsReachTheirDeadline) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  for (uint64_t wait : {0, 1, 300, 3'000, 20'000}) {
    const uint64_t deadline = backend->MonotonicMicros() + wait;
    backend->SleepUntil(deadline);
    EXPECT_GE(backend->MonotonicMicros(), deadline) << wait;
  }
  const uint64_t past = backend->MonotonicMicros();
  backend->SleepUntil(past - 1'000);  // a deadline gone by returns at once
}

void PushKey(SDL_Keycode key, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushKeyUp(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

// The next event the backend hands over, waiting up to 5 s for it (a lost
// event fails the test rather than hanging it).
std::optional<InputEvent> NextInput(Backend& backend) {
  const uint64_t give_up = backend.MonotonicMicros() + 5'000'000;
  while (backend.MonotonicMicros() < give_up) {
    if (auto event = backend.PollInput()) return event;
    backend.SleepUntil(backend.MonotonicMicros() + 1'000);
  }
  return std::nullopt;
}

TEST(SdlBackend, KeyPressesAndTextArriveOnceEach) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  // A printable key comes as text only; Alt+X as its scan code, without its
  // text; Enter as 13; text without a key press (an input method's) as its
  // code; then Ctrl-Break.
  PushKey(SDLK_a, KMOD_NONE);
  PushText("a");
  PushKey(SDLK_x, KMOD_LALT);
  PushText("x");
  PushKey(SDLK_RETURN, KMOD_NONE);
  PushKeyUp(SDLK_RETURN);
  PushText("\xC3\xA9");  // é
  PushKey(SDLK_LSHIFT, KMOD_LSHIFT);
  PushKey(SDLK_PAUSE, KMOD_LCTRL);
  const InputEvent expected[] = {
      {.kind = InputEvent::Kind::kKey, .code = 'a', .scan = 0},
      {.kind = InputEvent::Kind::kKey, .code = 0, .scan = 45},
      {.kind = InputEvent::Kind::kKey, .code = 13, .scan = 0},
      {.kind = InputEvent::Kind::kKey, .code = 130, .scan = 0},
      {.kind = InputEvent::Kind::kBreak, .code = 0, .scan = 0},
  };
  for (const InputEvent& want : expected) {
    const std::optional<InputEvent> got = NextInput(*backend);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, want.kind);
    EXPECT_EQ(got->code, want.code);
    EXPECT_EQ(got->scan, want.scan);
  }
  EXPECT_FALSE(backend->PollInput().has_value());
}

TEST(SdlBackend, AClosedWindowEndsTheWaitAndStaysClosed) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  const uint64_t start = backend->MonotonicMicros();
  backend->SleepUntil(start + 60'000'000);
  EXPECT_LT(backend->MonotonicMicros() - start, 30'000'000u);
  for (int i = 0; i < 3; ++i) {
    backend->WaitForInput();
    const auto event = backend->PollInput();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, InputEvent::Kind::kQuit);
  }
  // The shared code turns it into leaving the program.
  Machine m(*backend);
  EXPECT_THROW(PumpInput(m), EarlyExit);
}

// A whole run of the shared console and speaker code on the window: text,
// graphics, tones and waits, then the backend closes with a tone sounding.
TEST(SdlBackend, RunsTheSharedCodeAndClosesWithATone) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  Machine m(*backend);
  WriteLine(m, "KALMIR");
  Delay(m, 20);
  PixelSurface surface{
      .width = 640, .height = 480, .pixels = std::vector<uint8_t>(640 * 480, 1), .palette = {},
      .touched = {}};
  backend->ShowPixels(surface, backend->MonotonicMicros());
  for (int i = 0; i < 10; ++i) {
    surface.pixels[i] = 0;
    backend->ShowPixels(surface, backend->MonotonicMicros());
    Delay(m, 3);
  }
  StartTone(m, 1100);
  Delay(m, 50);
  StopTone(m);
  StartTone(m, 450);
  const TimeOfDay now = Now(m);
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.minute, 60);
  EXPECT_LT(now.hundredths, 100);
}

}  // namespace
}  // namespace kalmir

namespace kalmir {
namespace {

// A window that is not full screen keeps to the desktop's usable area.
TEST(SdlWindow, AWindowFitsTheUsableDesktopCentredAndFourByThree) {
  struct Case {
    SDL_Rect usable, expected;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 0, 1920, 1080}, {480, 180, 960, 720}},  // room: the usual size
           {{0, 0, 960, 720}, {0, 0, 960, 720}},
           {{0, 0, 640, 480}, {0, 0, 640, 480}},     // a small screen
           {{0, 27, 640, 453}, {18, 27, 604, 453}},  // less a panel at the top
           {{100, 0, 1024, 600}, {212, 0, 800, 600}},  // a netbook, a dock on the left
       }) {
    const SDL_Rect r = WindowedRect(c.usable);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
              (std::vector<int>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << c.usable.w << "x" << c.usable.h;
  }
}

}  // namespace
}  // namespace kalmir
