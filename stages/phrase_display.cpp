#include "stages/phrase_display.h"

#include "platform/graphics/graphics.h"
#include "platform/runtime/speaker.h"
#include "stages/centre_text.h"

namespace kalmir {

namespace {
constexpr std::string_view kRemember = "REMEMBER";
constexpr uint16_t kZoomStepMs = 50;
}  // namespace

uint16_t PhraseHoldMs(int length) {
  return static_cast<uint16_t>((length / 10 + 1) * 500);
}

void ShowPhrase(Machine& m, std::string_view phrase) {
  Graphics& g = m.graphics;
  SetLettering(g, {kSansSerifFont, 4});
  SetDrawingColour(g, 1);
  DrawAtCentre(g, phrase);
  Delay(m, PhraseHoldMs(static_cast<int>(phrase.size())));
  SetDrawingColour(g, 0);
  DrawAtCentre(g, phrase);
  // A phrase that begins with a space goes straight on to the next one; an
  // empty phrase has no first character and showed nothing to remember, so it
  // gets no zoom either.
  if (!phrase.empty() && phrase.front() != ' ') RememberZoom(m);
}

void RememberZoom(Machine& m) {
  Graphics& g = m.graphics;
  for (int size = 10; size >= 1; --size) {
    SetLettering(g, {kSansSerifFont, size});
    SetDrawingColour(g, 1);
    DrawAtCentre(g, kRemember);
    Delay(m, kZoomStepMs);
    SetDrawingColour(g, 0);
    DrawAtCentre(g, kRemember);
  }
}

}  // namespace kalmir
