"""Menu, tool-bar and project-tree row icons: 24 x 24 drawings from a few shapes.

Run through scripts/make-icons.py."""
import math
import os

from iconbase import OUT, clamp, write_png


# ---- Menu and tool-bar icons: 24 x 24 drawings from a few shapes, 4 x 4 supersampled. ----

SS = 4
BLUE, DBLUE, LBLUE = (52, 101, 164), (32, 74, 135), (114, 159, 207)
RED, DRED, GREEN, DGREEN = (204, 0, 0), (164, 0, 0), (78, 154, 6), (52, 101, 4)
YELLOW, ORANGE, GREY, DGREY = (237, 212, 0), (245, 121, 0), (186, 189, 182), (85, 87, 83)
WHITE, BLACK, SLICE_Y = (255, 255, 255), (46, 52, 54), (230, 200, 40)
VIEW3D = (70, 76, 100)


def _seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    l2 = vx * vx + vy * vy
    t = 0 if l2 == 0 else max(0, min(1, ((px - ax) * vx + (py - ay) * vy) / l2))
    return math.hypot(ax + t * vx - px, ay + t * vy - py)


def _in_poly(px, py, pts):
    inside = False
    n = len(pts)
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        if (y0 > py) != (y1 > py) and px < (x1 - x0) * (py - y0) / (y1 - y0) + x0:
            inside = not inside
    return inside


# Shapes: each a (test(px, py) -> bool, colour); later shapes paint over earlier ones.
def rect(x0, y0, x1, y1, col):
    return (lambda px, py: x0 <= px <= x1 and y0 <= py <= y1, col)


def frame(x0, y0, x1, y1, w, col):
    return (lambda px, py: x0 <= px <= x1 and y0 <= py <= y1
            and not (x0 + w <= px <= x1 - w and y0 + w <= py <= y1 - w), col)


def disc(cx, cy, r, col):
    return (lambda px, py: math.hypot(px - cx, py - cy) <= r, col)


def ring(cx, cy, r, w, col, a0=None, a1=None):
    def test(px, py):
        d = math.hypot(px - cx, py - cy)
        if abs(d - r) > w / 2:
            return False
        if a0 is None:
            return True
        a = math.degrees(math.atan2(-(py - cy), px - cx)) % 360
        return (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1)
    return (test, col)


def line(ax, ay, bx, by, w, col):
    return (lambda px, py: _seg_dist(px, py, ax, ay, bx, by) <= w / 2, col)


def polyline(pts, w, col):
    return (lambda px, py: any(_seg_dist(px, py, *pts[i], *pts[i + 1]) <= w / 2 for i in range(len(pts) - 1)), col)


def poly(pts, col):
    return (lambda px, py: _in_poly(px, py, pts), col)


def ellipse(cx, cy, rx, ry, col):
    return (lambda px, py: ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1, col)


def draw(shapes, size=24):
    def pixel(x, y):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(SS):
            for sx in range(SS):
                px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                col = None
                for test, c in shapes:
                    if test(px, py):
                        col = c
                if col is not None:
                    for i in range(3):
                        acc[i] += col[i]
                    acc[3] += 1
        if acc[3] == 0:
            return (0, 0, 0, 0)
        return (clamp(acc[0] / acc[3]), clamp(acc[1] / acc[3]), clamp(acc[2] / acc[3]),
                clamp(255 * acc[3] / (SS * SS)))
    return pixel


def pencil():
    return [line(13, 21, 21, 13, 3.2, ORANGE), line(20, 14, 22, 12, 3.2, DGREY), poly([(11, 23), (12, 19.5), (14.5, 22)], BLACK)]


def cube(ox=12, oy=3, s=8.5):
    top = [(ox, oy), (ox + s, oy + s / 2), (ox, oy + s), (ox - s, oy + s / 2)]
    left = [(ox - s, oy + s / 2), (ox, oy + s), (ox, oy + 2 * s), (ox - s, oy + 1.5 * s)]
    right = [(ox, oy + s), (ox + s, oy + s / 2), (ox + s, oy + 1.5 * s), (ox, oy + 2 * s)]
    return [poly(top, LBLUE), poly(left, BLUE), poly(right, DBLUE)]


def eye(open_=True):
    if open_:
        return [ellipse(12, 12, 10, 6, DGREY), ellipse(12, 12, 8.5, 4.8, WHITE), disc(12, 12, 3.6, BLUE), disc(12, 12, 1.6, BLACK)]
    return [ring(12, 4, 10, 2, DGREY, 210, 330)] + [line(12 + dx, 13.5, 12 + dx * 1.3, 17, 1.4, DGREY) for dx in (-6, -2, 2, 6)]


def layout(tiles):
    shapes = [rect(1, 2, 23, 22, DGREY)]
    for x0, y0, x1, y1, col in tiles:
        shapes.append(rect(x0, y0, x1, y1, col))
    return shapes


def arrow(ax, ay, bx, by, col, w=2.4, head=4.5):
    ang = math.atan2(by - ay, bx - ax)
    hx, hy = bx - head * math.cos(ang), by - head * math.sin(ang)
    nx, ny = -math.sin(ang) * head * 0.8, math.cos(ang) * head * 0.8
    return [line(ax, ay, hx, hy, w, col), poly([(bx, by), (hx + nx, hy + ny), (hx - nx, hy - ny)], col)]


def note():
    return [poly([(3, 3), (19, 3), (19, 15), (13, 21), (3, 21)], YELLOW), poly([(13, 21), (13, 15), (19, 15)], (196, 160, 0)),
            frame(3, 3, 19, 21, 0.9, (196, 160, 0))] + [line(6, y, 16, y, 1.1, DGREY) for y in (7, 10, 13)]


def point():
    return [ring(11, 11, 7, 2, RED), disc(11, 11, 3, RED)]


def angle_shape():
    return [polyline([(20, 5), (4, 20), (21, 20)], 2.2, BLACK), ring(4, 20, 8, 1.6, RED, 0, 45)]


def spline():
    pts = [(2, 18), (7, 8), (12, 14), (17, 5), (22, 10)]
    return [polyline(pts, 1.8, BLUE)] + [disc(x, y, 2.1, RED) for x, y in pts]


def distance():
    return [line(3, 19, 19, 5, 2, BLACK), line(1, 17, 5, 21, 2, RED), line(17, 3, 21, 7, 2, RED)]


def gear():
    shapes = []
    for k in range(8):
        a = k * math.pi / 4
        cx, cy = 12 + 8.5 * math.cos(a), 12 + 8.5 * math.sin(a)
        shapes.append(disc(cx, cy, 2.4, DGREY))
    return shapes + [disc(12, 12, 8, DGREY), disc(12, 12, 3.5, WHITE)]


MENU_ICONS = {
    "new.png": [poly([(5, 2), (15, 2), (20, 7), (20, 22), (5, 22)], DGREY), poly([(6, 3), (14.5, 3), (19, 7.5), (19, 21), (6, 21)], WHITE),
                poly([(15, 2), (15, 7), (20, 7)], GREY)],
    "open.png": [poly([(2, 5), (9, 5), (11, 7), (21, 7), (21, 20), (2, 20)], (193, 125, 17)),
                 poly([(4, 10), (23, 10), (20, 20), (2, 20)], (252, 175, 62))],
    "import.png": [rect(3, 15, 21, 21, DGREY), rect(5, 15, 19, 19, GREY)] + arrow(12, 2, 12, 17, GREEN, 3, 6),
    "export.png": [rect(3, 15, 21, 21, DGREY), rect(5, 15, 19, 19, GREY)] + arrow(12, 16, 12, 1.5, BLUE, 3, 6),
    "save.png": [rect(3, 3, 21, 21, DBLUE), rect(6, 3, 18, 10, WHITE), rect(7, 14, 17, 21, GREY), rect(14, 4, 16, 9, DGREY)],
    "exit.png": [rect(4, 2, 14, 22, DGREY), rect(5.5, 3.5, 12.5, 20.5, (143, 89, 2)), disc(11, 12, 1, YELLOW)] + arrow(12, 12, 23, 12, RED, 2.6, 5),
    "volume_icon.png": cube(),
    "import_volume.png": cube(11, 2, 7.5) + arrow(19, 13, 19, 23, GREEN, 2.4, 4.5),
    "shells_icon.png": [disc(12, 12, 10, (206, 92, 0)), disc(10, 10, 6.5, ORANGE), disc(8.5, 8, 2.5, (252, 233, 79))],
    "surface_icon.png": [poly([(2, 20), (12, 3), (22, 20)], LBLUE), polyline([(2, 20), (12, 3), (22, 20), (2, 20)], 1.5, DBLUE),
                         polyline([(7, 11.5), (17, 11.5), (12, 20), (7, 11.5)], 1.5, DBLUE)],
    "screenshot.png": [rect(2, 7, 22, 20, DGREY), rect(7, 4, 13, 7, DGREY), disc(12, 13.5, 5, GREY), disc(12, 13.5, 3, BLACK), disc(18.5, 9.5, 1.2, YELLOW)],
    "all_views_icon.png": [rect(2, 2, 11, 11, VIEW3D), rect(13, 2, 22, 11, RED), rect(2, 13, 11, 22, SLICE_Y), rect(13, 13, 22, 22, GREEN)],
    "help_icon.png": [disc(12, 12, 10.5, BLUE), ring(12, 9, 4, 2.4, WHITE, 300, 200), line(14.8, 11.8, 12, 14, 2.4, WHITE), disc(12, 18, 1.5, WHITE)],
    "website_icon.png": [disc(12, 12, 10.5, BLUE), ring(12, 12, 10.5, 1.4, DBLUE), line(1.5, 12, 22.5, 12, 1.3, WHITE),
                         line(12, 1.5, 12, 22.5, 1.3, WHITE), (lambda px, py: abs(((px - 12) / 5) ** 2 + ((py - 12) / 10.5) ** 2 - 1) < 0.2, WHITE)],
    "update_icon.png": [ring(12, 12, 8, 2.8, GREEN, 40, 320), poly([(18, 2), (22.5, 9.5), (14, 9.5)], GREEN)],
    "about_icon.png": [disc(12, 12, 10.5, BLUE), disc(12, 6.5, 1.8, WHITE), rect(10.5, 10, 13.5, 18.5, WHITE)],
    "settings.png": gear(),
    "theme_icon.png": [disc(12, 12, 10.5, (233, 185, 110)), disc(16, 16, 2.5, (0, 0, 0)), disc(7, 9, 2.2, RED), disc(12, 6, 2.2, GREEN),
                       disc(17, 9, 2.2, BLUE), disc(7, 15, 2.2, YELLOW)],
    "tools_icon.png": [line(4, 20, 15, 9, 3.4, DGREY), ring(17, 7, 4.5, 3, DGREY, 80, 10)],
    "selectall_icon.png": [frame(2, 2, 22, 22, 1.4, DGREY), rect(5, 5, 19, 19, LBLUE), polyline([(7, 12), (10.5, 16), (17, 7.5)], 2.4, DBLUE)],
    "invertselection_icon.png": [frame(2, 2, 22, 22, 1.4, DGREY), poly([(3.4, 3.4), (20.6, 3.4), (3.4, 20.6)], LBLUE)],
    "eye_open.png": eye(True),
    "eye_close.png": eye(False),
    "hideunselected_icon.png": eye(True) + [line(3, 21, 21, 3, 2.2, RED)],
    "togglevisib_icon.png": [ellipse(12, 12, 10, 6, DGREY), ellipse(12, 12, 8.5, 4.8, WHITE), disc(12, 12, 3.6, BLUE),
                             poly([(12, 4), (23, 4), (23, 20), (12, 20)], GREY)],
    "delete_icon.png": [line(5, 5, 19, 19, 3.6, RED), line(19, 5, 5, 19, 3.6, RED)],
    "expand_icon.png": arrow(12, 12, 3, 3, GREEN, 2.2, 5) + arrow(12, 12, 21, 3, GREEN, 2.2, 5) + arrow(12, 12, 3, 21, GREEN, 2.2, 5)
                       + arrow(12, 12, 21, 21, GREEN, 2.2, 5) + [disc(12, 12, 2.5, DGREEN)],
    "translate_icon.png": arrow(12, 12, 12, 1, BLUE) + arrow(12, 12, 12, 23, BLUE) + arrow(12, 12, 1, 12, BLUE) + arrow(12, 12, 23, 12, BLUE),
    "TranslateToOrigin.png": [line(4, 3, 4, 20, 1.8, DGREY), line(4, 20, 22, 20, 1.8, DGREY)] + arrow(19, 5, 7, 17, BLUE) + [disc(4, 20, 2.5, RED)],
    "rotation_icon.png": [ring(12, 12, 8, 2.8, BLUE, 100, 20), poly([(21.5, 11), (15, 11), (18.5, 4.5)], BLUE)],
    "scale_icon.png": [frame(2, 2, 22, 22, 1.4, DGREY), rect(3, 14, 10, 21, LBLUE)] + arrow(9, 15, 20, 4, BLUE),
    "voxel_spacing_icon.png": [rect(2 + 7.5 * i, 2 + 7.5 * j, 7 + 7.5 * i, 7 + 7.5 * j, BLUE if (i + j) % 2 else LBLUE) for i in range(3) for j in range(3)],
    "Invert24.png": [disc(12, 12, 10.5, BLACK), (lambda px, py: math.hypot(px - 12, py - 12) <= 9.3 and px >= 12, WHITE), ring(12, 12, 10, 1.2, DGREY)],
    "ResampleData.png": [rect(2, 2, 22, 22, LBLUE)] + [line(2, y, 22, y, 1, DBLUE) for y in (7, 12, 17)] + [line(x, 2, x, 22, 1, DBLUE) for x in (7, 12, 17)]
                        + [frame(2, 2, 22, 22, 1.4, DBLUE)],
    "Window32.png": [rect(2, 3, 22, 21, DGREY), rect(3.5, 7, 20.5, 19.5, WHITE), disc(19, 5, 1, RED), disc(16, 5, 1, YELLOW)],
    "LayoutLightboxView.png": layout([(2.5 + 7 * i, 3.5 + 6.2 * j, 7.8 + 7 * i, 8.5 + 6.2 * j, GREY) for i in range(3) for j in range(3)]),
    "LayoutConventionalView.png": layout([(2.5, 3.5, 21.5, 13, VIEW3D), (2.5, 14.5, 8, 20.5, RED), (9.5, 14.5, 14.5, 20.5, SLICE_Y), (16, 14.5, 21.5, 20.5, GREEN)]),
    "LayoutSlicesRightView.png": layout([(2.5, 3.5, 15, 20.5, VIEW3D), (16.5, 3.5, 21.5, 8, RED), (16.5, 9.5, 21.5, 14.5, SLICE_Y), (16.5, 16, 21.5, 20.5, GREEN)]),
    "LayoutSlicesLeftView.png": layout([(9, 3.5, 21.5, 20.5, VIEW3D), (2.5, 3.5, 7.5, 8, RED), (2.5, 9.5, 7.5, 14.5, SLICE_Y), (2.5, 16, 7.5, 20.5, GREEN)]),
    "LayoutFourUpView.png": layout([(2.5, 3.5, 11.3, 11.3, VIEW3D), (12.7, 3.5, 21.5, 11.3, RED), (2.5, 12.7, 11.3, 20.5, SLICE_Y), (12.7, 12.7, 21.5, 20.5, GREEN)]),
    "LayoutDual3DView.png": layout([(2.5, 3.5, 11.3, 13, VIEW3D), (12.7, 3.5, 21.5, 13, (100, 110, 80)), (2.5, 14.5, 8, 20.5, RED),
                                    (9.5, 14.5, 14.5, 20.5, SLICE_Y), (16, 14.5, 21.5, 20.5, GREEN)]),
    "LayoutCompareView.png": layout([(2.5, 3.5, 21.5, 11.3, VIEW3D), (2.5, 12.7, 21.5, 20.5, (100, 110, 80))]),
    "LayoutSideBySideCompareView.png": layout([(2.5, 3.5, 11.3, 20.5, VIEW3D), (12.7, 3.5, 21.5, 20.5, (100, 110, 80))]),
    "LayoutOneUp3DView.png": layout([(2.5, 3.5, 21.5, 20.5, VIEW3D)]) + cube(12, 5, 5.5),
    "LayoutOneUpRedSliceView.png": layout([(2.5, 3.5, 21.5, 20.5, RED)]),
    "LayoutOneUpGreenSliceView.png": layout([(2.5, 3.5, 21.5, 20.5, GREEN)]),
    "LayoutOneUpYellowSliceView.png": layout([(2.5, 3.5, 21.5, 20.5, SLICE_Y)]),
    "SlicesCrosshair.png": [rect(2, 2, 22, 22, BLACK), line(12, 2, 12, 22, 1.8, GREEN), line(2, 12, 22, 12, 1.8, RED), ring(12, 12, 4, 1.4, SLICE_Y)],
    "AnnotationPoint.png": point(),
    "AnnotationEditPoint.png": point() + pencil(),
    "AnnotationNote.png": note(),
    "AnnotationEditNote.png": note() + pencil(),
    "AnnotationEditDistance.png": distance() + pencil(),
    "AnnotationAngle.png": angle_shape(),
    "AnnotationEditAngle.png": angle_shape() + pencil(),
    "AnnotationSpline.png": spline(),
    "AnnotationEditSpline.png": spline() + pencil(),
    "AnnotationResetView.png": [ring(12, 12, 8, 1.6, DGREY), line(12, 1, 12, 8, 1.6, DGREY), line(12, 16, 12, 23, 1.6, DGREY),
                                line(1, 12, 8, 12, 1.6, DGREY), line(16, 12, 23, 12, 1.6, DGREY), disc(12, 12, 3, RED)],
    "AnnotationText.png": [rect(4, 3, 20, 7, BLACK), rect(10, 3, 14, 21, BLACK), rect(7.5, 18.5, 16.5, 21, BLACK)],
    "lines_icon.png": [line(4, 20, 20, 4, 2.4, BLUE), disc(4, 20, 2.6, RED), disc(20, 4, 2.6, RED)],
}


# ---- Project-tree row tool-bar icons (24 x 24, shown at 14 x 14). ----

def _corners(x0, y0, x1, y1, k, w, col):
    out = []
    for (cx, cy, dx, dy) in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        out += [line(cx, cy, cx + dx * k, cy, w, col), line(cx, cy, cx, cy + dy * k, w, col)]
    return out


TREE_ICONS = {
    "corner_bbox.png": _corners(3, 3, 21, 21, 6, 2.2, DGREEN) + [disc(12, 12, 2.2, GREY)],
    "SliceViewerOR.png": [poly([(2, 15), (12, 10), (22, 15), (12, 20)], (240, 160, 120)),
                          poly([(4, 4), (12, 1), (12, 17), (4, 20)], (140, 220, 140)),
                          poly([(12, 1), (20, 4), (20, 20), (12, 17)], (130, 160, 230))],
    "SliceWidgetOn.png": [frame(3, 3, 21, 21, 1.6, DGREY), rect(4.5, 9, 19.5, 15, (255, 200, 80)),
                          line(3, 12, 21, 12, 1.4, ORANGE), disc(3, 3, 1.8, BLUE), disc(21, 21, 1.8, BLUE)],
    "smoothshade.png": [disc(12, 12, 9.5, DBLUE), disc(10.5, 10.5, 7, BLUE), disc(9, 9, 4, LBLUE), disc(8, 8, 1.6, WHITE)],
    "cube_icon.png": [polyline([(12, 3), (20.5, 7.25), (20.5, 16.75), (12, 21), (3.5, 16.75), (3.5, 7.25), (12, 3)], 1.6, DGREY),
                      line(3.5, 7.25, 12, 11.5, 1.6, DGREY), line(20.5, 7.25, 12, 11.5, 1.6, DGREY), line(12, 11.5, 12, 21, 1.6, DGREY)],
    "flat_icon.png": cube() + [line(12, 11.5, 12, 20, 1.1, BLACK), line(3.5, 7.25, 12, 11.5, 1.1, BLACK), line(20.5, 7.25, 12, 11.5, 1.1, BLACK),
                               polyline([(12, 3), (20.5, 7.25), (20.5, 16.75), (12, 20), (3.5, 16.75), (3.5, 7.25), (12, 3)], 1.1, BLACK)],
    "wireframe_icon.png": [polyline([(12, 3), (20.5, 7.25), (20.5, 16.75), (12, 21), (3.5, 16.75), (3.5, 7.25), (12, 3)], 1.3, BLUE),
                           line(3.5, 7.25, 12, 11.5, 1.3, BLUE), line(20.5, 7.25, 12, 11.5, 1.3, BLUE), line(12, 11.5, 12, 21, 1.3, BLUE),
                           line(3.5, 7.25, 20.5, 16.75, 1.0, LBLUE), line(20.5, 7.25, 3.5, 16.75, 1.0, LBLUE)],
    "points_icon.png": [disc(x, y, 1.7, BLUE) for (x, y) in ((12, 3), (20.5, 7.25), (20.5, 16.75), (12, 21), (3.5, 16.75),
                                                              (3.5, 7.25), (12, 11.5), (8, 14), (16, 14), (12, 7))],
    "AnnotationMouseModePick.png": [poly([(6, 2), (6, 19), (10, 15), (13, 22), (16, 20.5), (13, 14), (18.5, 14)], BLACK),
                                    poly([(7.3, 5), (7.3, 16), (10.3, 13), (13.4, 19.5), (14.4, 19), (11.4, 12.6), (15.4, 12.6)], WHITE)],
    "LinkOn.png": [ring(8.5, 12, 5, 2.6, DGREEN), ring(15.5, 12, 5, 2.6, GREEN), line(8.5, 12, 15.5, 12, 2.4, DGREEN)],
}


def write_menu_icons():
    for name, shapes in MENU_ICONS.items():
        write_png(os.path.join(OUT, name), 24, 24, draw(shapes))
    for name, shapes in TREE_ICONS.items():
        write_png(os.path.join(OUT, name), 24, 24, draw(shapes))
