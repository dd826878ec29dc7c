#!/usr/bin/env python3
"""Draws MAINICON.png: a yellow lightning bolt across a cyan ring, 32 x 32, transparent around.

Only the standard library: each pixel is sampled 4 x 4 times; its colour is the mean of the
covered samples and it is opaque when at least half of them are covered (a one-bit mask)."""
import math
import struct
import zlib

SIZE, SAMPLES = 32, 4
RING_CENTRE, RING_OUTER, RING_INNER = (16.0, 16.0), 14.5, 9.5
BOLT = [(20.5, 0.5), (6.5, 18.0), (14.5, 18.0), (10.5, 31.5), (25.5, 12.5), (17.5, 12.5), (23.0, 0.5)]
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
    """The colour at one point, or None where it is transparent."""
    if inside(BOLT, x, y):
        return YELLOW_EDGE if edge_distance(BOLT, x, y) < 1.0 else YELLOW
    r = math.hypot(x - RING_CENTRE[0], y - RING_CENTRE[1])
    if RING_INNER <= r <= RING_OUTER:
        return CYAN_EDGE if min(r - RING_INNER, RING_OUTER - r) < 1.0 else CYAN
    return None


def pixel(px, py):
    colours = [sample(px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES)
               for i in range(SAMPLES) for j in range(SAMPLES)]
    covered = [c for c in colours if c is not None]
    if len(covered) * 2 < len(colours):
        return (0, 0, 0, 0)
    return tuple(sum(c[k] for c in covered) // len(covered) for k in range(3)) + (255,)


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    with open("MAINICON.png", "wb") as out:
        out.write(png([[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]))
