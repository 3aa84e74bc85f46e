#!/usr/bin/env python3
"""Writes cp437-8x16.hex: the 256 text-mode glyphs, taken from GNU Unifont.

Usage: make_cp437_hex.py [unifont.hex or unifont.hex.gz] > cp437-8x16.hex

The code page 437 to Unicode table is read from platform/code_page_437.cpp, so
the program and its glyphs share one table. The output has one line per code,
in code order: the Unicode code point the glyph stands for, a colon, then 16
rows of 8 pixels as 32 hex digits (the Unifont .hex format). Codes 0 and 255
are blank. A glyph that Unifont draws 16 pixels wide is narrowed by merging
each pair of columns. The arrows of codes 26 and 27 are raised two rows, so
that their shafts meet the line of code 196 (as in the Enter symbol ←──┘).
"""
import gzip
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def code_page_table():
    source = (ROOT / "platform" / "code_page_437.cpp").read_text()
    body = source.split("kCp437ToUnicode = {", 1)[1].split("};", 1)[0]
    body = re.sub(r"//[^\n]*", "", body)
    points = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", body)]
    if len(points) != 256:
        sys.exit(f"expected 256 entries in the code page table, found {len(points)}")
    return points


def read_unifont(path):
    opener = gzip.open if path.endswith(".gz") else open
    glyphs = {}
    with opener(path, "rt") as f:
        for line in f:
            point, bits = line.strip().split(":")
            glyphs[int(point, 16)] = bits
    return glyphs


def narrow(bits):
    if len(bits) == 32:
        return bits
    rows = []
    for r in range(16):
        wide = int(bits[r * 4:r * 4 + 4], 16)
        row = 0
        for c in range(8):
            if (wide >> (14 - 2 * c)) & 3:
                row |= 0x80 >> c
        rows.append(f"{row:02X}")
    return "".join(rows)


# Rows to raise a glyph by, per code.
RAISED = {26: 2, 27: 2}


def raise_rows(bits, rows):
    return bits[rows * 2:] + "00" * rows


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unifont/unifont.hex"
    unifont = read_unifont(path)
    for code, point in enumerate(code_page_table()):
        bits = "0" * 32 if code in (0, 255) else narrow(unifont[point])
        bits = raise_rows(bits, RAISED.get(code, 0))
        print(f"{point:04X}:{bits}")


main()
