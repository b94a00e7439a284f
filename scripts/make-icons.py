#!/usr/bin/env python3
"""Draws the program's own icons (logo, check boxes, settings pages, About logo) as PNG files.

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


def user_interface(x, y, size=64):
    # A window: blue title bar, light body, two slider rows.
    if not (4 <= x <= 59 and 8 <= y <= 55):
        return (0, 0, 0, 0)
    if x in (4, 59) or y in (8, 55):
        return (60, 64, 80, 255)
    if y <= 17:
        return (52, 101, 164, 255)
    for row in (28, 42):
        if 12 <= x <= 51 and abs(y - row) <= 1:
            return (120, 124, 140, 255)
        knob = 22 if row == 28 else 38
        if abs(x - knob) <= 3 and abs(y - row) <= 4:
            return (204, 51, 0, 255)
    return (236, 236, 240, 255)


def volume_rendering(x, y, size=64):
    # An isometric cube with three shaded faces.
    cx, top, s = 32, 6, 26
    px, py = x - cx, y - top
    # Screen-space axes of the cube: right (s, s/2), left (-s, s/2), down (0, s).
    def inside(u, v):
        return 0 <= u <= 1 and 0 <= v <= 1
    # Top face: p = u*(s, s/2) + v*(-s, s/2)
    a = (px / s + py / (s / 2)) / 2
    b = (py / (s / 2) - px / s) / 2
    if inside(a, b):
        return (114, 159, 207, 255)
    # Left face: origin (-s, s/2), spans (s, s/2) and (0, s)
    qx, qy = px + s, py - s / 2
    u = qx / s
    v = (qy - u * s / 2) / s
    if inside(u, v):
        return (52, 101, 164, 255)
    # Right face: origin (0, s), spans (s, -s/2) and (0, s)
    qx, qy = px, py - s
    u = qx / s
    v = (qy + u * s / 2) / s
    if inside(u, v):
        return (32, 74, 135, 255)
    return (0, 0, 0, 0)


def about_logo(x, y, w=231, h=100):
    # The ring mark at the left and three bars standing in for the lettering.
    mark = logo(int(x * 512 / 100), int(y * 512 / 100)) if x < 100 else (0, 0, 0, 0)
    if x < 100:
        return mark
    bars = [(30, 46, 205, (230, 230, 235)), (54, 62, 180, (0, 204, 51)), (70, 76, 150, (150, 150, 160))]
    for y0, y1, x1, col in bars:
        if y0 <= y <= y1 and 112 <= x <= x1:
            return col + (255,)
    return (0, 0, 0, 0)


def down_arrow(x, y, size=12):
    # A small light triangle pointing down, for the view strips' drop-down buttons.
    cx = (size - 1) / 2.0
    top, bottom = 3.5, 8.5
    if y < top or y > bottom:
        return (0, 0, 0, 0)
    half = (bottom - y) / (bottom - top) * 4.5
    a = clamp(255 * min(1.0, max(0.0, half + 0.5 - abs(x - cx))))
    return (230, 230, 230, a)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "brel_icon.png"), 512, 512, logo)
    write_png(os.path.join(OUT, "checkbox_checked.png"), 16, 16, checkbox(True))
    write_png(os.path.join(OUT, "checkbox_unchecked.png"), 16, 16, checkbox(False))
    write_png(os.path.join(OUT, "UserInterface.png"), 64, 64, user_interface)
    write_png(os.path.join(OUT, "VolumeRendering.png"), 64, 64, volume_rendering)
    write_png(os.path.join(OUT, "brel_logo.png"), 231, 100, about_logo)
    write_png(os.path.join(OUT, "down_arrow_indicator_small.png"), 12, 12, down_arrow)
