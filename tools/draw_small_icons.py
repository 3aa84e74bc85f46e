#!/usr/bin/python3
"""Draws the icon's small sizes, 16, 24 and 32 pixels, pixel by pixel.

Scaled down from dist/kalmir.svg, the tunnel's five rectangles blur into one
block at these sizes; here each size gets as many rectangles as it has room
for, every line one pixel wide on whole pixels, with at least one dark pixel
between two lines. Run from the repository's root:

    tools/draw_small_icons.py    # writes dist/kalmir-16.png, -24 and -32

Needs Pillow (Debian package python3-pil). The 64 pixel size is the SVG
rendered (rsvg-convert -w 64 -h 64 dist/kalmir.svg -o dist/kalmir-64.png).
"""
from PIL import Image

BACKGROUND = (0x10, 0x10, 0x18, 255)
LINE = (0x55, 0x55, 0xFF, 255)
MIDDLE = (0xAA, 0xAA, 0xFF, 255)

# For each size: the margin around the dark screen, the corner pixels left
# out to round it, the rectangles as (inset, thickness), and the middle
# square's inset. Insets count from the icon's edge.
SIZES = {
    16: dict(margin=0, corner=1, rects=[(2, 1), (5, 1)], middle=7),
    24: dict(margin=0, corner=1, rects=[(2, 2), (6, 1), (9, 1)], middle=11),
    32: dict(margin=1, corner=2, rects=[(3, 2), (7, 1), (10, 1), (13, 1)], middle=15),
}


def square(px, size, inset, thickness, colour):
    """A square outline `thickness` pixels wide, `inset` pixels in."""
    last = size - 1 - inset
    for t in range(thickness):
        for i in range(inset + t, last - t + 1):
            for x, y in ((i, inset + t), (i, last - t), (inset + t, i), (last - t, i)):
                px[x, y] = colour


def draw(size, margin, corner, rects, middle):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    px = image.load()
    last = size - 1 - margin
    for y in range(margin, last + 1):
        for x in range(margin, last + 1):
            # The corners cut as a staircase: `corner` pixels along each edge.
            dx = min(x - margin, last - x)
            dy = min(y - margin, last - y)
            if dx + dy >= corner:
                px[x, y] = BACKGROUND
    for inset, thickness in rects:
        square(px, size, inset, thickness, LINE)
    for y in range(middle, size - middle):
        for x in range(middle, size - middle):
            px[x, y] = MIDDLE
    return image


if __name__ == "__main__":
    for size, layout in SIZES.items():
        draw(size, **layout).save(f"dist/kalmir-{size}.png", optimize=True)
