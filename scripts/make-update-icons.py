#!/usr/bin/env python3
"""Writes the update service's status pictures into update/res/images/.

okay_icon.png and error_icon.png are 22 x 22 (a green disc with a tick, a red disc
with a cross); busy_icon.png is a 22 x 176 strip of 8 frames, a ring of dots whose
bright dot moves one step per frame. Run from anywhere:
python3 scripts/make-update-icons.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from iconbase import clamp, write_png  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "update", "res", "images")
SIZE = 22
C = (SIZE - 1) / 2.0


def coverage(d, r):
    """Antialiased inside-ness of a pixel at distance d from a centre, radius r."""
    return max(0.0, min(1.0, r - d + 0.5))


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def disc_icon(fill, strokes):
    def pixel(x, y):
        a = coverage(math.hypot(x - C, y - C), 10.0)
        mark = 0.0
        for (ax, ay, bx, by) in strokes:
            mark = max(mark, coverage(seg_dist(x, y, ax, ay, bx, by), 1.4))
        rgb = [clamp(c * (1 - mark) + 255 * mark) for c in fill]
        return bytes(rgb + [clamp(255 * a)])
    return pixel


def busy_strip(frames):
    dots = 8

    def pixel(x, y):
        frame, fy = divmod(y, SIZE)
        best = (0.0, 0)
        for k in range(dots):
            ang = 2 * math.pi * k / dots
            dx, dy = C + 7.5 * math.sin(ang), C - 7.5 * math.cos(ang)
            a = coverage(math.hypot(x - dx, fy - dy), 2.2)
            if a > best[0]:
                best = (a, (k - frame) % dots)
        a, age = best
        grey = 40 + 24 * age
        return bytes([clamp(grey), clamp(grey), clamp(grey + 20), clamp(255 * a)])
    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "okay_icon.png"), SIZE, SIZE,
              disc_icon((46, 160, 67), [(6, 11.5, 9.5, 15), (9.5, 15, 16, 7)]))
    write_png(os.path.join(OUT, "error_icon.png"), SIZE, SIZE,
              disc_icon((200, 45, 40), [(7, 7, 15, 15), (15, 7, 7, 15)]))
    write_png(os.path.join(OUT, "busy_icon.png"), SIZE, SIZE * 8, busy_strip(8))


if __name__ == "__main__":
    main()
