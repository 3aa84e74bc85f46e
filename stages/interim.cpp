/*
 * Plays three 450 Hz tones, each 100 ms long and followed by 200 ms of silence. It then shows each
 * Interim line for three seconds and wipes it by drawing it again in colour 0.
 */
#include "stages/interim.h"

#include "platform/graphics/graphics.h"
#include "platform/runtime/speaker.h"
#include "stages/centre_text.h"

namespace kalmir {

namespace {
constexpr uint16_t kToneHz = 450;
constexpr uint16_t kToneMs = 100;
constexpr uint16_t kPauseMs = 200;  // after each tone, the third included
constexpr uint16_t kLineMs = 3000;
}  // namespace

void InterimStage(Machine& m) {
  Graphics& g = m.graphics;
  for (int n = 0; n < 3; ++n) {
    StartTone(m, kToneHz);
    Delay(m, kToneMs);
    StopTone(m);
    Delay(m, kPauseMs);
  }
  for (std::string_view line : InterimLines) {
    SetLettering(g, {kSansSerifFont, 4});
    SetDrawingColour(g, 1);
    DrawAtCentre(g, line);
    Delay(m, kLineMs);
    SetDrawingColour(g, 0);
    DrawAtCentre(g, line);
  }
}

}  // namespace kalmir
