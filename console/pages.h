// The three fixed text pages and how they reach the screen. Each page is a
// whole 80x25 image of character/attribute cells, copied to the text buffer in
// one go; the Query stage then writes into the QueryForm in place.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/runtime/machine.h"

namespace kalmir {

// Where the text screen lives, as a segment and offset: the monochrome buffer
// when the machine started in text mode 7, else the colour buffer.
struct VideoAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool operator==(const VideoAddress&) const = default;
};
inline constexpr VideoAddress kMonochromeVideo{0xB000, 0x0000};
inline constexpr VideoAddress kColourVideo{0xB800, 0x0000};

// The address of the text screen for the mode the machine started in. Whatever
// it is, the cells themselves are m.text.cells (VideoBuffer).
VideoAddress LocateVideoBuffer(const Machine& m);

// Copies a 4000-byte page image to the text screen, byte 0 first. The cursor
// and the TextAttribute stay as they were.
void ShowPage(Machine& m, const CellGrid& image);

// The start-up pages, each shown until the user ends a line with Enter.
extern const CellGrid WelcomePage;
extern const CellGrid AdvicePage;
// The form the whole Query stage is filled in on.
extern const CellGrid QueryForm;

}  // namespace kalmir
