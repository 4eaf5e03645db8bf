#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the Tsifrovid application icon and writes it in every format.

The icon is a bold numeral "10" in light grey (#C0C0C0) with a black
outline on a fully transparent background.  The 32 x 32 icon, the
window's own, is a hand-drawn bitmap (GLYPHS_32 below), with a one-pixel
outline derived from it.  The 16 and 24 pixel icons are hand-drawn bitmaps
of the same shapes, fitted to their pixel grids so that every edge is
sharp.  From 48 pixels up, and for the scalable icon, the shapes are
drawn as outlines (ONE_SHAPES, ZERO_SHAPE) in the 32-unit space of the
bitmap, with an outline one unit wide, and rasterised with anti-aliasing,
their straight edges moved onto pixel edges.

Outputs, next to this script:
    tsifrovid.png  - 32 x 32, 4-bit palette PNG with a transparent background
    tsifrovid.ico  - Windows icon, one 32 x 32 entry, 4-bit 16-colour BMP
                     with an AND mask
    tsifrovid.svg  - the scalable icon
    icons/tsifrovid-N.png - N x N for N in 16, 24 (palette PNGs) and
                     48, 64, 128, 256 (8-bit RGBA PNGs)

Only the Python standard library is used.  To rebuild both files run
    python3 res/make_icon.py
from the repository root (or from anywhere: paths are relative to the script).
"""

import math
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

# Where each glyph's top-left face pixel goes: (glyph, column, row).
GLYPHS_32 = [(ONE, 2, 2), (ZERO, 16, 2)]

# The same numerals fitted to 24 pixels: face 20 rows high, strokes 3 wide.
ONE_24 = [
    "...###..",
    ".#####..",
    "######..",
    "##.###..",
] + ["...###.."] * 13 + ["########"] * 3

ZERO_24 = [
    "..######..",
    ".########.",
    "##########",
] + ["###....###"] * 14 + [
    "##########",
    ".########.",
    "..######..",
]

GLYPHS_24 = [(ONE_24, 2, 2), (ZERO_24, 12, 2)]

# And to 16 pixels: face 12 rows high, strokes 2 wide.
ONE_16 = ["..##", ".###", "####"] + ["..##"] * 7 + ["####"] * 2

ZERO_16 = [".####.", "######"] + ["##..##"] * 8 + ["######", ".####."]

GLYPHS_16 = [(ONE_16, 2, 2), (ZERO_16, 8, 2)]

BITMAPS = {16: GLYPHS_16, 24: GLYPHS_24, SIZE: GLYPHS_32}

GREY = (0xC0, 0xC0, 0xC0)
BLACK = (0x00, 0x00, 0x00)


def draw(size=SIZE):
    """Return a size x size grid of CLEAR / INK / FACE from its bitmaps."""
    grid = [[CLEAR] * size for _ in range(size)]
    for glyph, x0, y0 in BITMAPS[size]:
        for dy, row in enumerate(glyph):
            for dx, ch in enumerate(row):
                if ch == "#":
                    grid[y0 + dy][x0 + dx] = FACE
    # Outline: every empty pixel touching the face, diagonals included.
    outline = []
    for y in range(size):
        for x in range(size):
            if grid[y][x] != CLEAR:
                continue
            for ny in (y - 1, y, y + 1):
                for nx in (x - 1, x, x + 1):
                    if 0 <= ny < size and 0 <= nx < size and grid[ny][nx] == FACE:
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
    size = len(grid)
    palette = [BLACK, BLACK, GREY]
    alpha = bytes([0, 255, 255])
    raw = bytearray()
    for row in grid:
        raw.append(0)                                   # filter: none
        for x in range(0, size, 2):
            raw.append((row[x] << 4) | row[x + 1])      # 4 bits per pixel
    ihdr = struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
            + png_chunk(b"tRNS", alpha)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def make_rgba_png(pixels, size):
    """An 8-bit RGBA PNG from rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for pixel in row:
            raw.extend(pixel)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


# ---------------------------------------------------------------- outlines

# The numerals as shapes in the 32-unit space of the bitmap, face only; the
# outline is the band within OUTLINE units outside the face.
OUTLINE = 1.0

# "1": the stem, the arm slanting down to the left from its top, the base.
ONE_SHAPES = [
    [(7, 2), (11, 2), (11, 27), (7, 27)],
    [(7, 2), (7, 4.5), (2, 7), (2, 5)],
    [(2, 27), (14, 27), (14, 30), (2, 30)],
]

# "0": a rounded ring, (left, top, right, bottom, corner radius) outside and
# for the hole.
ZERO_SHAPE = ((16, 2, 30, 30, 5), (20, 5, 26, 27, 3))


def polygon_distance(x, y, points):
    """Signed distance from (x, y) to a polygon: negative inside."""
    best = math.inf
    inside = False
    for i, (ax, ay) in enumerate(points):
        bx, by = points[i - 1]
        ex, ey = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
        if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
            inside = not inside
    return -best if inside else best


def rounded_box_distance(x, y, box):
    left, top, right, bottom, radius = box
    qx = abs(x - (left + right) / 2) - ((right - left) / 2 - radius)
    qy = abs(y - (top + bottom) / 2) - ((bottom - top) / 2 - radius)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius


def snapped_shapes(scale):
    """The shapes at `scale` pixels a unit, every corner and edge moved to
    the nearest pixel edge, so that straight edges stay sharp at sizes where
    a unit is not a whole number of pixels (48)."""
    def snap(value):
        return round(value * scale)

    one = [[(snap(x), snap(y)) for x, y in shape] for shape in ONE_SHAPES]
    zero = tuple((snap(left), snap(top), snap(right), snap(bottom), radius * scale)
                 for left, top, right, bottom, radius in ZERO_SHAPE)
    return one, zero


def face_distance(x, y, one_shapes, zero_shape):
    """Signed distance from (x, y) to the face of "10"."""
    one = min(polygon_distance(x, y, shape) for shape in one_shapes)
    outer, hole = zero_shape
    zero = max(rounded_box_distance(x, y, outer), -rounded_box_distance(x, y, hole))
    return min(one, zero)


def render(size):
    """Rows of RGBA pixels: the shapes at `size` pixels, anti-aliased by
    each pixel's coverage, estimated from the distance at its centre. The
    outline is a whole number of pixels wide."""
    scale = size / SIZE
    one, zero = snapped_shapes(scale)
    outline = max(1, round(OUTLINE * scale))
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            d = face_distance(px + 0.5, py + 0.5, one, zero)
            face = max(0.0, min(1.0, 0.5 - d))
            ink = max(0.0, min(1.0, 0.5 - (d - outline)))
            if ink == 0:
                row.append((0, 0, 0, 0))
                continue
            # Grey over black, then the whole over nothing.
            level = round(GREY[0] * face / ink)
            row.append((level, level, level, round(255 * ink)))
        rows.append(row)
    return rows


def make_svg():
    def points(shape):
        return " ".join(f"{x:g},{y:g}" for x, y in shape)

    def ring():
        parts = []
        for left, top, right, bottom, r in ZERO_SHAPE:
            parts.append(f"M{left + r},{top} H{right - r} A{r},{r} 0 0 1 {right},{top + r} "
                         f"V{bottom - r} A{r},{r} 0 0 1 {right - r},{bottom} H{left + r} "
                         f"A{r},{r} 0 0 1 {left},{bottom - r} V{top + r} A{r},{r} 0 0 1 {left + r},{top} Z")
        return " ".join(parts)

    shapes = "".join(f'\n    <polygon points="{points(shape)}"/>' for shape in ONE_SHAPES)
    shapes += f'\n    <path fill-rule="evenodd" d="{ring()}"/>'
    grey = "#{:02X}{:02X}{:02X}".format(*GREY)
    # The outline first, as a stroke twice its width, half of it under the
    # face drawn over it: one band around the whole of each numeral.
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n'
            f'<!-- Written by make_icon.py. -->\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
            f'  <g fill="#000000" stroke="#000000" stroke-width="{2 * OUTLINE:g}" stroke-linejoin="round">'
            f'{shapes}\n  </g>\n'
            f'  <g fill="{grey}">{shapes}\n  </g>\n'
            f'</svg>\n')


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


PIXEL_SIZES = (16, 24)
DRAWN_SIZES = (48, 64, 128, 256)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    grid = draw()
    with open(os.path.join(here, "tsifrovid.png"), "wb") as f:
        f.write(make_png(grid))
    with open(os.path.join(here, "tsifrovid.ico"), "wb") as f:
        f.write(make_ico(grid))
    with open(os.path.join(here, "tsifrovid.svg"), "w", encoding="utf-8") as f:
        f.write(make_svg())
    icons = os.path.join(here, "icons")
    os.makedirs(icons, exist_ok=True)
    for size in PIXEL_SIZES:
        with open(os.path.join(icons, f"tsifrovid-{size}.png"), "wb") as f:
            f.write(make_png(draw(size)))
    for size in DRAWN_SIZES:
        with open(os.path.join(icons, f"tsifrovid-{size}.png"), "wb") as f:
            f.write(make_rgba_png(render(size), size))


if __name__ == "__main__":
    main()
