// The desktop backend on SDL's offscreen video driver and dummy sound driver
// (set for every test by CTest), so it runs without a display.
#include "platform/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/speaker.h"

namespace kalmir {
namespace {

std::unique_ptr<Backend> Open() {
  std::string error;
  auto backend = CreateSdlBackend(error);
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
  auto backend = CreateSdlBackend(error);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_EQ(backend, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_NE(error.find("display"), std::string::npos) << error;
  // It can be opened again afterwards.
  EXPECT_NE(Open(), nullptr);
}

TEST(SdlBackend, WithoutASoundDeviceTheProgramRunsSilently) {
  setenv("SDL_AUDIODRIVER", "no-such-sound", 1);
  auto backend = Open();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_NE(backend, nullptr);
  backend->StartTone(440);
  backend->SleepUntil(backend->MonotonicMicros() + 5'000);
  backend->StopTone();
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

// A whole run of the shared console and speaker code on the window: text,
// graphics, tones and waits, then the backend closes with a tone sounding.
TEST(SdlBackend, RunsTheSharedCodeAndClosesWithATone) {
  auto backend = Open();
  ASSERT_NE(backend, nullptr);
  Machine m(*backend);
  WriteLine(m, "KALMIR");
  Delay(m, 20);
  PixelSurface surface{.width = 640, .height = 480, .pixels = std::vector<uint8_t>(640 * 480, 1),
                       .palette = {}};
  backend->ShowPixels(surface);
  for (int i = 0; i < 10; ++i) {
    surface.pixels[i] = 0;
    backend->ShowPixels(surface);
    Delay(m, 3);
  }
  Sound(m, 1100);
  Delay(m, 50);
  NoSound(m);
  Sound(m, 450);
  const TimeOfDay now = GetTime(m);
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.minute, 60);
  EXPECT_LT(now.hundredths, 100);
}

}  // namespace
}  // namespace kalmir
