#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the Tsifrovid application icon and writes it in two formats.

The icon is a bold numeral "10" in light grey (#C0C0C0) with a black
one-pixel outline on a fully transparent 32 x 32 background.  The glyphs
are hand-drawn bitmaps below; the outline is derived from them.

Outputs, next to this script:
    tsifrovid.png  - 4-bit palette PNG with a transparent background
    tsifrovid.ico  - Windows icon, one 32 x 32 entry, 4-bit 16-colour BMP
                     with an AND mask

Only the Python standard library is used.  To rebuild both files run
    python3 res/make_icon.py
from the repository root (or from anywhere: paths are relative to the script).
"""

import os
import struct
import zlib

SIZE = 32

# Pixel classes used while drawing.
CLEAR, INK, FACE = 0, 1, 2          # transparent, black outline, grey glyph

# Glyph bitmaps, '#' = grey face.  Both are 28 rows high.
ONE = [
    ".....####...",
    "...######...",
    ".########...",
    "####.####...",
    "##...####...",
] + [".....####..."] * 20 + [
    "############",
    "############",
    "############",
]

ZERO = [
    "....######....",
    "..##########..",
    ".############.",
    "######..######",
    "#####....#####",
] + ["####......####"] * 18 + [
    "#####....#####",
    "######..######",
    ".############.",
    "..##########..",
    "....######....",
]

# Where each glyph's top-left face pixel goes: (column, row).
LAYOUT = [(ONE, 2, 2), (ZERO, 16, 2)]

GREY = (0xC0, 0xC0, 0xC0)
BLACK = (0x00, 0x00, 0x00)


def draw():
    """Return a SIZE x SIZE grid of CLEAR / INK / FACE."""
    grid = [[CLEAR] * SIZE for _ in range(SIZE)]
    for glyph, x0, y0 in LAYOUT:
        for dy, row in enumerate(glyph):
            for dx, ch in enumerate(row):
                if ch == "#":
                    grid[y0 + dy][x0 + dx] = FACE
    # Outline: every empty pixel touching the face, diagonals included.
    outline = []
    for y in range(SIZE):
        for x in range(SIZE):
            if grid[y][x] != CLEAR:
                continue
            for ny in (y - 1, y, y + 1):
                for nx in (x - 1, x, x + 1):
                    if 0 <= ny < SIZE and 0 <= nx < SIZE and grid[ny][nx] == FACE:
                        outline.append((x, y))
                        break
                else:
                    continue
                break
    for x, y in outline:
        grid[y][x] = INK
    return grid


# ---------------------------------------------------------------- PNG

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def make_png(grid):
    # Palette index == pixel class: 0 transparent, 1 black, 2 grey.
    palette = [BLACK, BLACK, GREY]
    alpha = bytes([0, 255, 255])
    raw = bytearray()
    for row in grid:
        raw.append(0)                                   # filter: none
        for x in range(0, SIZE, 2):
            raw.append((row[x] << 4) | row[x + 1])      # 4 bits per pixel
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 4, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
            + png_chunk(b"tRNS", alpha)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


# ---------------------------------------------------------------- ICO

# The classic 16-colour Windows palette; black is 0 and silver is 7.
VGA16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
ICO_INDEX = {CLEAR: 0, INK: 0, FACE: 7}


def make_ico(grid):
    xor_rows, and_rows = [], []
    for row in grid:
        xor = bytearray()
        for x in range(0, SIZE, 2):
            xor.append((ICO_INDEX[row[x]] << 4) | ICO_INDEX[row[x + 1]])
        mask = 0
        for x, cls in enumerate(row):
            if cls == CLEAR:
                mask |= 1 << (SIZE - 1 - x)             # 1 = transparent
        xor_rows.append(bytes(xor))                     # 16 bytes, already aligned
        and_rows.append(struct.pack(">I", mask))        # 32 bits, already aligned
    # BMP rows are stored bottom-up.
    xor_bits = b"".join(reversed(xor_rows))
    and_bits = b"".join(reversed(and_rows))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA16)
    header = struct.pack("<IiiHHIIiiII",
                         40, SIZE, SIZE * 2,            # height counts XOR + AND
                         1, 4, 0,                       # planes, bpp, BI_RGB
                         len(xor_bits) + len(and_bits),
                         0, 0, 16, 0)
    image = header + colours + xor_bits + and_bits
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4,
                        len(image), 6 + 16)
    return icondir + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    grid = draw()
    with open(os.path.join(here, "tsifrovid.png"), "wb") as f:
        f.write(make_png(grid))
    with open(os.path.join(here, "tsifrovid.ico"), "wb") as f:
        f.write(make_ico(grid))


if __name__ == "__main__":
    main()
