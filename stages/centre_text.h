// The one place where the graphics stages put their texts: the centre of the
// surface, (largest x div 2, largest y div 2), with the justification centred
// both ways that the session driver sets.
#pragma once

#include <string_view>

#include "platform/graphics/graphics.h"

namespace kalmir {

// Draws `text` at the centre in the current colour and style. Drawing it again
// in colour 0 in the same style wipes it.
inline void DrawAtCentre(Graphics& g, std::string_view text) {
  DrawText(g, LargestX(g) / 2, LargestY(g) / 2, text);
}

}  // namespace kalmir
