// The page's canvas: what is due of the timeline, put into it at animation
// frames.
//
// Animation frames are asked for only when something is due: the browser
// draws each frame asked for (composites the page, at a cost of its own even
// with nothing changed), so between pictures, and between blinks of the text
// cursor, the page asks for none. A picture or blink due later asks for its
// frame from a timer, a refresh before it is due. While the page is hidden no
// frame comes: the waits apply what falls due (`KeepUpHidden`), so that the
// picture of the moment appears at once when the page is shown again, with
// no backlog played fast.
#pragma once

#include <cstdint>

#include "platform/backends/web/web_state.h"

namespace kalmir {

// Asks for an animation frame, now or from a timer, if anything is due.
void WantFrames(WebState& s, uint64_t now);

// While the page is hidden, applies what is due by `now` to the picture
// without drawing it.
void KeepUpHidden(WebState& s, uint64_t now);

// The page was hidden or shown again.
void PageVisibility(WebState& s, bool hidden);

}  // namespace kalmir
