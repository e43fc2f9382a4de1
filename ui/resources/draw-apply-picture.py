#!/usr/bin/env python3
"""Draws the settings window's Apply picture as apply.png beside this script.

A 16 x 16 true-colour picture: a green rounded square, lighter at the top, with a dark green
rim, holding a white triangle that points right. Edges are smoothed by sampling each pixel
8 x 8 times. Run it again after changing the drawing; the PNG file is kept in the repository
so that building needs no Python.
"""

import os

from png_writer import write_png

SIZE = 16
SAMPLES = 8
RADIUS = 3.5
RIM = 1.0
TOP = (96, 200, 72)
BOTTOM = (24, 128, 24)
RIM_COLOUR = (16, 96, 16)
TRIANGLE = ((5.5, 3.5), (12.0, 8.0), (5.5, 12.5))


def rounded_square_distance(x, y):
    """How far (x, y) lies inside the rounded square spanning 0.5 .. 15.5 (negative outside)."""
    lo, hi = 0.5 + RADIUS, SIZE - 0.5 - RADIUS
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    corner = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if corner > 0:
        return RADIUS - corner
    return min(x - 0.5, SIZE - 0.5 - x, y - 0.5, SIZE - 0.5 - y)


def in_triangle(x, y):
    (ax, ay), (bx, by), (cx, cy) = TRIANGLE

    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def sample(x, y):
    """The colour at one sample point, or None outside the picture."""
    inside = rounded_square_distance(x, y)
    if inside < 0:
        return None
    if inside < RIM:
        return RIM_COLOUR
    if in_triangle(x, y):
        return (255, 255, 255)
    t = y / SIZE
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))


def pixel(px, py):
    total, red, green, blue = 0, 0, 0, 0
    for j in range(SAMPLES):
        for i in range(SAMPLES):
            colour = sample(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
            if colour:
                total += 1
                red, green, blue = red + colour[0], green + colour[1], blue + colour[2]
    if total == 0:
        return (0, 0, 0, 0)
    alpha = round(255 * total / (SAMPLES * SAMPLES))
    return (round(red / total), round(green / total), round(blue / total), alpha)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, 'apply.png'),
          [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)])
