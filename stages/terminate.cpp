/*
 * Draws each of TerminateLines at the centre in colour 1, holds it, then draws it again in colour
 * 0 to wipe it, and ends with a single beep.
 */
#include "stages/terminate.h"

#include "platform/graphics/graphics.h"
#include "platform/runtime/speaker.h"
#include "stages/centre_text.h"

namespace kalmir {

namespace {
constexpr uint16_t kLineMs = 2000;
constexpr uint16_t kBeepHz = 1000;
constexpr uint16_t kBeepMs = 500;
}  // namespace

void TerminateStage(Machine& m) {
  Graphics& g = m.graphics;
  for (std::string_view line : TerminateLines) {
    SetDrawingColour(g, 1);
    DrawAtCentre(g, line);
    Delay(m, kLineMs);
    // Drawing the same line again in colour 0 is how it is wiped, so the next line starts on a
    // blank centre.
    SetDrawingColour(g, 0);
    DrawAtCentre(g, line);
  }
  StartTone(m, kBeepHz);
  Delay(m, kBeepMs);
  StopTone(m);
}

}  // namespace kalmir
