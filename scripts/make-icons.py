#!/usr/bin/env python3
"""Draws the program's own icons (logo, check boxes, settings pages, About logo) as PNG files.

Pure Python (zlib + struct) so it runs on any machine; the PNGs are committed and
this script is how they were made: python3 scripts/make-icons.py
"""
import math
import os

from iconbase import OUT, clamp, write_png
import make_menu_icons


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


# ---- View controller panel icons (24 x 24, drawn from simple shapes) ----------

def _seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    l2 = vx * vx + vy * vy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / l2))
    return math.hypot(ax + t * vx - px, ay + t * vy - py)


def _in_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def line(pts, width, col):
    """Polyline of the given stroke width."""
    def hit(x, y):
        return any(_seg_dist(x, y, *pts[i], *pts[i + 1]) <= width / 2 for i in range(len(pts) - 1))
    return hit, col


def fill(pts, col):
    return (lambda x, y: _in_poly(x, y, pts)), col


def disc(cx, cy, r, col):
    return (lambda x, y: math.hypot(x - cx, y - cy) <= r), col


def ring(cx, cy, rx, ry, width, col, a0=0.0, a1=360.0):
    """Elliptic arc from angle a0 to a1 (degrees, counter-clockwise on screen)."""
    n = 48
    pts = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return line(pts, width, col)


def arrow_head(tipx, tipy, dx, dy, size, col):
    """Filled triangle pointing along (dx, dy) with its tip at (tipx, tipy)."""
    l = math.hypot(dx, dy)
    dx, dy = dx / l, dy / l
    bx, by = tipx - dx * size, tipy - dy * size
    nx, ny = -dy * size * 0.6, dx * size * 0.6
    return fill([(tipx, tipy), (bx + nx, by + ny), (bx - nx, by - ny)], col)


def arc_arrow(cx, cy, rx, ry, a0, a1, width, col, head=4.5):
    """Elliptic arc ending in an arrow head at a1."""
    a = math.radians(a1)
    tip = (cx + rx * math.cos(a), cy - ry * math.sin(a))
    sign = 1 if a1 > a0 else -1
    # Tangent of the ellipse at a1 in the direction of travel (screen y points down).
    tx, ty = -rx * math.sin(a) * sign, -ry * math.cos(a) * sign
    back = math.degrees(head / max(rx, ry)) * 0.8 * sign
    return [ring(cx, cy, rx, ry, width, col, a0, a1 - back), arrow_head(tip[0], tip[1], tx, ty, head, col)]


def shapes_icon(shapes, size=24, ss=4):
    flat = []
    for s in shapes:
        flat.extend(s if isinstance(s, list) else [s])
    def px(x, y):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(ss):
            for sx in range(ss):
                fx, fy = x + (sx + 0.5) / ss, y + (sy + 0.5) / ss
                for hit, col in reversed(flat):  # last shape on top
                    if hit(fx, fy):
                        for i in range(3):
                            acc[i] += col[i]
                        acc[3] += 255
                        break
        n = ss * ss
        a = acc[3] / n
        if a == 0:
            return (0, 0, 0, 0)
        return tuple(clamp(acc[i] / (acc[3] / 255)) for i in range(3)) + (clamp(a),)
    return px


INK = (46, 52, 54)
BLUE = (52, 101, 164)
LIGHT = (114, 159, 207)
RED = (204, 0, 0)
GREEN = (78, 154, 6)
GREY = (136, 138, 133)
WHITE = (238, 238, 236)


def magnifier(plus):
    s = [ring(10, 10, 6.5, 6.5, 2.2, INK), disc(10, 10, 5.4, WHITE), line([(14.8, 14.8), (21, 21)], 3.2, INK),
         line([(6.8, 10), (13.2, 10)], 2.0, BLUE)]
    if plus:
        s.append(line([(10, 6.8), (10, 13.2)], 2.0, BLUE))
    return s


VIEW_ICONS = {
    "ViewCenter.png": [ring(12, 12, 8, 8, 2, INK), line([(12, 1.5), (12, 7)], 2, INK), line([(12, 17), (12, 22.5)], 2, INK),
                       line([(1.5, 12), (7, 12)], 2, INK), line([(17, 12), (22.5, 12)], 2, INK), disc(12, 12, 2.5, RED)],
    "ViewCapture.png": [fill([(2, 7), (8, 7), (9.5, 4), (14.5, 4), (16, 7), (22, 7), (22, 20), (2, 20)], INK),
                        disc(12, 13.5, 5, WHITE), disc(12, 13.5, 3.3, BLUE), disc(19, 9.5, 1, WHITE)],
    "flip_vertical.png": [fill([(4, 10), (20, 10), (12, 2.5)], BLUE), fill([(4, 14), (20, 14), (12, 21.5)], LIGHT),
                          line([(1, 12), (4, 12)], 1.2, INK), line([(7, 12), (10, 12)], 1.2, INK),
                          line([(14, 12), (17, 12)], 1.2, INK), line([(20, 12), (23, 12)], 1.2, INK)],
    "ViewZoomIn.png": magnifier(True),
    "ViewZoomOut.png": magnifier(False),
    "scene_ruler.png": [fill([(1, 8), (23, 8), (23, 17), (1, 17)], (252, 233, 79)), line([(1, 8), (23, 8), (23, 17), (1, 17), (1, 8)], 1.2, INK)]
                       + [line([(x, 8), (x, 12 if i % 2 else 14)], 1.1, INK) for i, x in enumerate(range(4, 22, 3))],
    "SliceMoreOptions.png": [disc(5, 12, 2.4, INK), disc(12, 12, 2.4, INK), disc(19, 12, 2.4, INK)],
    "VisibleOn.png": [fill([(1.5, 12)] + [(12 + 10.5 * math.cos(math.radians(a)), 12 - 7 * math.sin(math.radians(a))) for a in range(180, -1, -15)]
                           + [(12 + 10.5 * math.cos(math.radians(a)), 12 + 7 * math.sin(math.radians(a))) for a in range(0, 181, 15)], INK),
                      fill([(3.5, 12)] + [(12 + 8.5 * math.cos(math.radians(a)), 12 - 5.2 * math.sin(math.radians(a))) for a in range(180, -1, -15)]
                           + [(12 + 8.5 * math.cos(math.radians(a)), 12 + 5.2 * math.sin(math.radians(a))) for a in range(0, 181, 15)], WHITE),
                      disc(12, 12, 4, BLUE), disc(12, 12, 1.8, INK)],
    "3d_axis.png": [line([(8, 16), (21, 16)], 2, RED), arrow_head(23, 16, 1, 0, 4, RED),
                    line([(8, 16), (8, 4)], 2, GREEN), arrow_head(8, 1.5, 0, -1, 4, GREEN),
                    line([(8, 16), (3, 21)], 2, BLUE), arrow_head(1.5, 22.5, -1, 1, 4, BLUE)],
    "ViewPerspective.png": [line([(2, 4), (22, 4), (22, 20), (2, 20), (2, 4)], 1.6, INK),
                            line([(8, 9), (16, 9), (16, 15), (8, 15), (8, 9)], 1.4, BLUE),
                            line([(2, 4), (8, 9)], 1.1, GREY), line([(22, 4), (16, 9)], 1.1, GREY),
                            line([(22, 20), (16, 15)], 1.1, GREY), line([(2, 20), (8, 15)], 1.1, GREY)],
    "ViewOrtho.png": [line([(3, 8), (16, 8), (16, 21), (3, 21), (3, 8)], 1.6, INK),
                      line([(8, 3), (21, 3), (21, 16), (8, 16), (8, 3)], 1.4, BLUE),
                      line([(3, 8), (8, 3)], 1.1, GREY), line([(16, 8), (21, 3)], 1.1, GREY),
                      line([(16, 21), (21, 16)], 1.1, GREY), line([(3, 21), (8, 16)], 1.1, GREY)],
    "ViewPitch.png": [line([(2, 12), (22, 12)], 1.2, GREY)] + arc_arrow(12, 12, 4.5, 9, -70, 200, 2, BLUE),
    "ViewRoll.png": [disc(12, 12, 2, GREY)] + arc_arrow(12, 12, 8.5, 8.5, 120, 400, 2, BLUE),
    "ViewYaw.png": [line([(12, 2), (12, 22)], 1.2, GREY)] + arc_arrow(12, 12, 9, 4.5, 200, -70, 2, BLUE),
    "ViewStereo.png": [ring(6.5, 13, 4.5, 4, 2, INK), ring(17.5, 13, 4.5, 4, 2, INK), disc(6.5, 13, 3.4, RED),
                       disc(17.5, 13, 3.4, (52, 170, 200)), ring(12, 13, 2, 1.8, 1.6, INK, 20, 160),
                       line([(2, 12), (1, 8)], 1.6, INK), line([(22, 12), (23, 8)], 1.6, INK)],
    "ViewSpin.png": [line([(12, 1.5), (12, 22.5)], 1.4, GREY)] + arc_arrow(12, 13, 9.5, 4, 100, 400, 2, BLUE),
    "ViewRock.png": [line([(12, 1.5), (12, 22.5)], 1.4, GREY)] + arc_arrow(12, 10, 9.5, 5, 270, 340, 2, BLUE)
                    + arc_arrow(12, 10, 9.5, 5, 270, 200, 2, BLUE),
}


def write_view_icons():
    for name, shapes in VIEW_ICONS.items():
        write_png(os.path.join(OUT, name), 24, 24, shapes_icon(shapes))


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "brel_icon.png"), 512, 512, logo)
    write_png(os.path.join(OUT, "checkbox_checked.png"), 16, 16, checkbox(True))
    write_png(os.path.join(OUT, "checkbox_unchecked.png"), 16, 16, checkbox(False))
    write_png(os.path.join(OUT, "UserInterface.png"), 64, 64, user_interface)
    write_png(os.path.join(OUT, "VolumeRendering.png"), 64, 64, volume_rendering)
    write_png(os.path.join(OUT, "brel_logo.png"), 231, 100, about_logo)
    write_png(os.path.join(OUT, "down_arrow_indicator_small.png"), 12, 12, down_arrow)


    write_view_icons()
    make_menu_icons.write_menu_icons()
