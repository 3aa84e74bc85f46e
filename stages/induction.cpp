#include "stages/induction.h"

#include "platform/graphics/graphics.h"
#include "platform/runtime/speaker.h"
#include "stages/centre_text.h"

namespace kalmir {

void TunnelRectangle(Machine& m, int16_t k) {
  Graphics& g = m.graphics;
  const int x = LargestX(g);
  const int y = LargestY(g);
  const int h = 8 * k;
  const int v = 5 * k;
  MoveTo(g, h, v);
  LineTo(g, x - h, v);
  LineTo(g, x - h, y - v);
  LineTo(g, h, y - v);
  LineTo(g, h, v);
}

void ShowInductionWord(Machine& m, SessionRunState& run, int16_t i) {
  Graphics& g = m.graphics;
  SetDrawingColour(g, 0);
  DrawAtCentre(g, run.LastWord);
  SetDrawingColour(g, 1);
  run.LastWord = InductionWords[i];
  DrawAtCentre(g, run.LastWord);
}

void InductionCycle(Machine& m, SessionRunState& run) {
  Graphics& g = m.graphics;
  for (int16_t i = 0; i < kInductionWordCount; ++i) {
    SetDrawingColour(g, 1);
    for (int16_t k = 0; k < kTunnelRectangles; ++k) {
      TunnelRectangle(m, k);
      Delay(m, static_cast<uint16_t>(run.StepDelay));
    }
    // Read as unsigned 16 bits: from 18 Hz down the speaker stays silent, and
    // a negative pitch is 32768 Hz or more, which the speaker takes quietly.
    StartTone(m, static_cast<uint16_t>(run.ToneHz));
    Delay(m, kInductionToneMs);
    StopTone(m);
    ShowInductionWord(m, run, i);
    // Rectangle 0 is left standing: the border stays for the whole session.
    SetDrawingColour(g, 0);
    for (int16_t k = 1; k < kTunnelRectangles; ++k) {
      TunnelRectangle(m, k);
      Delay(m, static_cast<uint16_t>(run.StepDelay));
    }
    run.ToneHz = Wrap16(run.ToneHz - 1);
  }
}

}  // namespace kalmir
