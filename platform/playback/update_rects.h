// The rectangles a present pushes to the screen.
#pragma once

#include <span>
#include <vector>

#include "platform/playback/picture.h"

namespace kalmir {

// Joins the rectangles DrawChangedTiles gives (one per run of changed tiles
// in a tile row) into `joined`, cleared first: a rectangle that continues one
// already there exactly below it (the same left edge and width, starting
// where it ends) extends that one, so the sides of a tunnel rectangle go as
// two tall rectangles rather than a hundred short ones. Rectangles keep the
// order in which each was first seen.
void JoinUpdateRects(std::span<const PixelRect> drawn, std::vector<PixelRect>& joined);

}  // namespace kalmir
