#!/usr/bin/env python3
"""Draws the icon: a yellow lightning bolt across a cyan ring, transparent around.

The picture is laid out on a grid of 32 x 32 units and drawn at each size from that layout,
never scaled from another picture:
- MAINICON.png, 32 x 32, the window's own icon: each pixel is sampled 4 x 4 times; its colour
  is the mean of the covered samples and it is opaque when at least half of them are covered
  (a one-bit mask).
- icons/<N>x<N>.png for the desktop's icon theme (16, 24, 48, 64, 128 and 256 pixels): the
  same sampling. Up to 32 pixels the mask stays one-bit: there a half-covered pixel would be
  a pale halo, and the bolt's thin tips faint smudges. From 48 pixels on, a pixel's opacity
  is the share of its samples that are covered, so that the edges stay smooth.
- icons/scalable.svg: the same ring, bolt and edges as vector shapes.

Only the standard library. Run it from anywhere: it writes next to itself, or into the folder
named as its argument."""
import math
import os
import struct
import sys
import zlib

UNITS, SAMPLES = 32, 4
THEME_SIZES = (16, 24, 48, 64, 128, 256)
RING_CENTRE, RING_OUTER, RING_INNER = (16.0, 16.0), 14.5, 9.5
BOLT = [(20.5, 0.5), (6.5, 18.0), (14.5, 18.0), (10.5, 31.5), (25.5, 12.5), (17.5, 12.5), (23.0, 0.5)]
EDGE = 1.0  # the width of the darker edge of the ring and of the bolt, in units
CYAN, CYAN_EDGE = (0, 200, 235), (0, 110, 160)
YELLOW, YELLOW_EDGE = (255, 222, 0), (150, 100, 0)


def inside(polygon, x, y):
    hit = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def edge_distance(polygon, x, y):
    best = math.inf
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - x1 - t * dx, y - y1 - t * dy))
    return best


def sample(x, y):
    """The colour at one point of the layout (in units), or None where it is transparent."""
    if inside(BOLT, x, y):
        return YELLOW_EDGE if edge_distance(BOLT, x, y) < EDGE else YELLOW
    r = math.hypot(x - RING_CENTRE[0], y - RING_CENTRE[1])
    if RING_INNER <= r <= RING_OUTER:
        return CYAN_EDGE if min(r - RING_INNER, RING_OUTER - r) < EDGE else CYAN
    return None


def pixel(px, py, size, one_bit):
    unit = UNITS / size
    colours = [sample((px + (i + 0.5) / SAMPLES) * unit, (py + (j + 0.5) / SAMPLES) * unit)
               for i in range(SAMPLES) for j in range(SAMPLES)]
    covered = [c for c in colours if c is not None]
    if not covered or (one_bit and len(covered) * 2 < len(colours)):
        return (0, 0, 0, 0)
    alpha = 255 if one_bit else round(255 * len(covered) / len(colours))
    return tuple(sum(c[k] for c in covered) // len(covered) for k in range(3)) + (alpha,)


def png(size, one_bit):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = ([pixel(x, y, size, one_bit) for x in range(size)] for y in range(size))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg():
    """The ring is two strokes on one circle (the edge colour, the inner colour over it); the
    bolt is its fill with its edge as a stroke of twice the edge's width, clipped to the bolt,
    with round joins so that the edge is everything closer than EDGE to the outline."""
    def hex_colour(c):
        return "#%02x%02x%02x" % c
    def number(v):
        return ("%.2f" % v).rstrip("0").rstrip(".")
    radius, width = (RING_OUTER + RING_INNER) / 2, RING_OUTER - RING_INNER
    points = " ".join("%s,%s" % (number(x), number(y)) for x, y in BOLT)
    cx, cy = (number(v) for v in RING_CENTRE)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{UNITS}" height="{UNITS}" viewBox="0 0 {UNITS} {UNITS}">
  <defs>
    <clipPath id="bolt"><polygon points="{points}"/></clipPath>
  </defs>
  <circle cx="{cx}" cy="{cy}" r="{number(radius)}" fill="none" stroke="{hex_colour(CYAN_EDGE)}" stroke-width="{number(width)}"/>
  <circle cx="{cx}" cy="{cy}" r="{number(radius)}" fill="none" stroke="{hex_colour(CYAN)}" stroke-width="{number(width - 2 * EDGE)}"/>
  <polygon points="{points}" fill="{hex_colour(YELLOW)}" stroke="{hex_colour(YELLOW_EDGE)}" stroke-width="{number(2 * EDGE)}" stroke-linejoin="round" clip-path="url(#bolt)"/>
</svg>
"""


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    with open(os.path.join(folder, "MAINICON.png"), "wb") as out:
        out.write(png(UNITS, one_bit=True))
    for size in THEME_SIZES:
        with open(os.path.join(folder, "icons", f"{size}x{size}.png"), "wb") as out:
            out.write(png(size, one_bit=size <= UNITS))
    with open(os.path.join(folder, "icons", "scalable.svg"), "w", encoding="utf-8") as out:
        out.write(svg())
