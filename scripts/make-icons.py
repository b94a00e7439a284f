#!/usr/bin/env python3
"""Draws the program's own icons (logo and check boxes) as PNG files.

Pure Python (zlib + struct) so it runs on any machine; the PNGs are committed and
this script is how they were made: python3 scripts/make-icons.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "Icons")


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def logo(x, y, size=512):
    # A dark rounded tile with three coloured slice rings (sagittal, coronal, axial colours).
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    corner = 70
    qx, qy = max(abs(dx) - (c - corner), 0), max(abs(dy) - (c - corner), 0)
    if math.hypot(qx, qy) > corner:
        return (0, 0, 0, 0)
    t = y / size
    base = (40 + 30 * t, 44 + 30 * t, 62 + 40 * t)
    rings = [(150, (204, 51, 0)), (115, (0, 204, 51)), (80, (0, 51, 204))]
    for radius, col in rings:
        d = abs(r - radius)
        if d < 14:
            a = 1.0 if d < 11 else (14 - d) / 3
            return tuple(clamp(base[i] * (1 - a) + col[i] * a) for i in range(3)) + (255,)
    if r < 40:
        return (230, 230, 235, 255)
    return tuple(clamp(v) for v in base) + (255,)


def checkbox(checked):
    def px(x, y, size=16):
        inside = 1 <= x <= 14 and 1 <= y <= 14
        border = inside and (x in (1, 14) or y in (1, 14))
        if not inside:
            return (0, 0, 0, 0)
        if border:
            return (90, 90, 100, 255)
        if checked:
            # A tick: two strokes from (4,8) to (7,11) to (12,4).
            def near(ax, ay, bx, by):
                vx, vy = bx - ax, by - ay
                t = max(0, min(1, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
                return math.hypot(ax + t * vx - x, ay + t * vy - y) < 1.3
            if near(4, 8, 7, 11) or near(7, 11, 12, 4):
                return (30, 120, 40, 255)
        return (245, 245, 245, 255)
    return px


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "brel_icon.png"), 512, 512, logo)
    write_png(os.path.join(OUT, "checkbox_checked.png"), 16, 16, checkbox(True))
    write_png(os.path.join(OUT, "checkbox_unchecked.png"), 16, 16, checkbox(False))
