#!/usr/bin/env python3
"""Draws the program's pictures as PNG files beside this script.

The pictures are pixel art in the 16-colour palette: the program's icon (a blue calligraphic
capital R over a yellow stroke, in front of a white diamond) at 32 x 32 and 16 x 16, and the
settings button's monitor at 16 x 16. The icon's larger sizes for the desktop's icon theme are
the same art, each pixel a square of pixels: 48 from the 16, and 64, 128 and 256 from the 32. Run it again after changing a drawing; the PNG files are
kept in the repository so that building needs no Python.
"""

import os

from png_writer import write_png

PALETTE = {
    '.': None,                  # transparent
    'K': (0, 0, 0, 255),        # black
    'N': (0, 0, 128, 255),      # navy
    'B': (0, 0, 255, 255),      # blue
    'G': (128, 128, 128, 255),  # grey
    'S': (192, 192, 192, 255),  # silver
    'W': (255, 255, 255, 255),  # white
    'Y': (255, 255, 0, 255),    # yellow
    'O': (128, 128, 0, 255),    # olive
    'L': (0, 255, 0, 255),      # lime
    'D': (0, 128, 0, 255),      # green
}

R32 = """
.....NNNNNNNNNNNN...
...NNBBBBBBBBBBBBNN.
..NBBBNNBBBNNNNBBBBN
.NBBN..NBBN....NBBBN
NBBN...NBBN.....NBBN
NBN....NBBN.....NBBN
.N.....NBBN.....NBBN
.......NBBN....NBBBN
.......NBBN...NBBBN.
.......NBBNNNNBBBN..
.......NBBBBBBBBN...
.......NBBNNNBBBN...
.......NBBN..NBBBN..
.......NBBN...NBBBN.
.......NBBN....NBBN.
.......NBBN....NBBBN
.......NBBN.....NBBN
......NBBBN.....NBBN
....NNBBBBN......NBN
..NNBBBBBN........N.
.NBBBNNNN...........
..NNN...............
"""

R16 = """
.NBBBBBN.
N.NBN.NBN
..NBN..BN
..NBN.NBN
..NBBBBN.
..NBNNBN.
..NBN.NBN
..NBN..BN
.NBBN..NB
N.NN....N
"""

MONITOR = """
................
.GGGGGGGGGGGGGG.
.GSSSSSSSSSSSSG.
.GSNNNNNNNNNNSG.
.GSNNNNNNNNNNSG.
.GSNNNNNNLNNNSG.
.GSNNNNNLLLNNSG.
.GSNNNNLLLLLNSG.
.GSNNNLLLLLLLSG.
.GSNNNNNNNNNNSG.
.GSSSSSSSSSSSSG.
.GGGGGGGGGGGGGG.
.......GSG......
.....GSSSSSG....
....GGGGGGGGG...
................
"""


def grid(text):
    return [line for line in text.strip('\n').split('\n')]


def icon(size, r_text):
    pixels = [[None] * size for _ in range(size)]
    c = (size - 1) / 2.0
    half = size / 2.0 - 0.5
    # The white diamond with a grey rim.
    for y in range(size):
        for x in range(size):
            d = abs(x - c) + abs(y - c)
            if d <= half - 1:
                pixels[y][x] = PALETTE['W']
            elif d <= half:
                pixels[y][x] = PALETTE['G']
    # The yellow stroke, rising from lower left to upper right, thicker in the middle.
    for y in range(size):
        for x in range(size):
            u = x / (size - 1.0)
            centre = (0.80 - 0.55 * u) * (size - 1)
            width = size * (0.05 + (0.10 if size > 16 else 0.06) * (1 - abs(2 * u - 1)))
            if abs(y - centre) <= width and 0.08 < u < 0.95:
                pixels[y][x] = PALETTE['Y'] if abs(y - centre) < width - 0.8 else PALETTE['O']
    # The R on top, centred.
    rows = grid(r_text)
    h, w = len(rows), max(len(r) for r in rows)
    oy, ox = (size - h) // 2, (size - w) // 2 + (1 if size == 32 else 0)
    for j, row in enumerate(rows):
        for i, ch in enumerate(row):
            if ch != '.':
                pixels[oy + j][ox + i] = PALETTE[ch]
    return pixels


def scaled(pixels, factor):
    return [[p for p in row for _ in range(factor)] for row in pixels for _ in range(factor)]


def picture(text):
    return [[PALETTE[ch] for ch in row] for row in grid(text)]


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, 'veltrano-32.png'), icon(32, R32))
write_png(os.path.join(here, 'veltrano-16.png'), icon(16, R16))
write_png(os.path.join(here, 'settings.png'), picture(MONITOR))
write_png(os.path.join(here, 'veltrano-48.png'), scaled(icon(16, R16), 3))
for factor in (2, 4, 8):
    write_png(os.path.join(here, 'veltrano-%d.png' % (32 * factor)), scaled(icon(32, R32), factor))
