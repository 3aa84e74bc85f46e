/*
 * Merges rectangles in one pass, extending the first earlier rectangle that each continues
 * straight downward, else appending it.
 */
#include "platform/playback/update_rects.h"

namespace kalmir {

void JoinUpdateRects(std::span<const PixelRect> drawn, std::vector<PixelRect>& joined) {
  joined.clear();
  for (const PixelRect& next : drawn) {
    bool extended = false;
    for (PixelRect& above : joined) {
      // Once extended, a rectangle's new bottom lets the next row's run join it too.
      if (above.y + above.h == next.y && above.x == next.x && above.w == next.w) {
        above.h += next.h;
        extended = true;
        break;
      }
    }
    if (!extended) joined.push_back(next);
  }
}

}  // namespace kalmir
