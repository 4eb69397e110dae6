"""Screens and pop-ups: background, board frame, header pieces, buttons, panels, badges,
banners and the tutorial pictures. Every function returns a Canvas."""

import math
import random

import icons
import lettering as L
import raster as R
from art_blocks import bevel_box
from palette import (BG_BOTTOM, BG_TOP, BLUE, BOARD, CELL_A, CELL_B, CREAM, GOLD, GOLD_DARK, GREEN, INDIGO,
                     INDIGO_LIGHT, INK, NAVY, ORANGE, PANEL, PANEL_LIGHT, PERIWINKLE, RED, WHITE)

TITLE_FILL = L.gradient_fill(WHITE, R.hex_color("#ffe7a0"))
GOLD_FILL = L.gradient_fill(R.hex_color("#fff3b0"), R.hex_color("#ffb52e"))

# Board geometry inside the frame picture.
BOARD_W, BOARD_H, FRAME = 600, 750, 16


def _icon(c, mask, color=WHITE, shadow=True, dy=3):
    if shadow:
        c.fill(mask.offset(0, dy), (0.05, 0.05, 0.2, 0.35))
    c.fill(mask, color)


# --- Screen pieces ------------------------------------------------------------------------


def background(w=900, h=1600, seed=3):
    """The game's backdrop: an indigo gradient with a soft glow and specks of light."""
    c = R.Canvas(w, h)
    c.fill(R.Mask(0, 0, w, h, 1.0), R.LinearY(0, h, [(0, BG_TOP), (0.55, R.mix(BG_TOP, BG_BOTTOM, 0.6)), (1, BG_BOTTOM)]))
    rng = random.Random(seed)
    glow = R.circle(w * 0.5, h * 0.36, w * 0.55)
    c.fill(glow, R.Radial(w * 0.5, h * 0.36, w * 0.55, [(0, (0.55, 0.5, 1.0, 0.16)), (1, (0.55, 0.5, 1.0, 0.0))]))
    # only specks on it: shapes with edges would pass for buttons that do nothing
    for _ in range(60):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(1.0, 2.6)
        c.fill(R.circle(x, y, r), (1, 1, 1, rng.uniform(0.15, 0.45)))
    return c


def board_frame():
    """The board well (8 x 10 cells of 75) in a raised frame."""
    w, h = BOARD_W + 2 * FRAME, BOARD_H + 2 * FRAME
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, 26), R.LinearY(0, h, [(0, R.hex_color("#8f9bff")), (0.05, INDIGO_LIGHT), (1, INDIGO)]))
    c.fill(R.rrect(0, 0, w, h, 26).subtract(R.rrect(2, 2, w - 2, h - 2, 24)), (1, 1, 1, 0.25))
    c.fill(R.rrect(FRAME - 4, FRAME - 4, w - FRAME + 4, h - FRAME + 4, 16), R.shade(INDIGO, -0.45))
    c.fill(R.rrect(FRAME, FRAME, w - FRAME, h - FRAME, 12), BOARD)
    for r in range(10):
        for col in range(8):
            x0, y0 = FRAME + col * 75, FRAME + r * 75
            cc = CELL_A if (r + col) % 2 == 0 else CELL_B
            c.fill(R.rrect(x0 + 2, y0 + 2, x0 + 73, y0 + 73, 9), cc)
            c.fill(R.rrect(x0 + 2, y0 + 2, x0 + 73, y0 + 6, 3), (1, 1, 1, 0.03))
    # a soft inner shadow along the top of the well
    c.fill(R.Mask(FRAME, FRAME, w - FRAME, FRAME + 18, 1.0), R.LinearY(FRAME, FRAME + 18, [(0, (0, 0, 0.05, 0.45)), (1, (0, 0, 0.05, 0.0))]))
    return c


def preview_tray():
    """The tray under the board where the next row waits."""
    w, h = BOARD_W + 2 * FRAME, 104
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, 22), R.LinearY(0, h, [(0, INDIGO), (1, R.shade(INDIGO, -0.25))]))
    c.fill(R.rrect(FRAME - 2, 10, w - FRAME + 2, h - 10, 12), R.shade(NAVY, -0.35))
    c.fill(R.Mask(FRAME - 2, 10, w - FRAME + 2, 22, 1.0).intersect(R.rrect(FRAME - 2, 10, w - FRAME + 2, h - 10, 12)),
           R.LinearY(10, 22, [(0, (0, 0, 0, 0.5)), (1, (0, 0, 0, 0))]))
    for col in range(8):
        x0 = FRAME + col * 75
        c.fill(R.rrect(x0 + 4, 16, x0 + 71, h - 16, 9), (1, 1, 1, 0.035))
    # little up arrows on the rims say where the row goes
    for x in (FRAME / 2, w - FRAME / 2):
        c.fill(R.strokes([[(x - 4, 58), (x, 52), (x + 4, 58)], [(x - 4, 48), (x, 42), (x + 4, 48)]], 1.6), (1, 1, 1, 0.5))
    return c


def header_panel():
    """The band behind the score and the two aid buttons."""
    w, h = 704, 156
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 6, w, h, 34), (0.02, 0.02, 0.12, 0.35))
    c.fill(R.rrect(0, 0, w, h - 6, 34), R.LinearY(0, h, [(0, R.with_alpha(INDIGO_LIGHT, 0.85)), (1, R.with_alpha(INDIGO, 0.85))]))
    c.fill(R.rrect(0, 0, w, h - 6, 34).subtract(R.rrect(3, 3, w - 3, h - 9, 31)), (1, 1, 1, 0.18))
    return c


def score_board():
    w, h = 300, 124
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, 26), R.shade(NAVY, -0.3))
    c.fill(R.rrect(4, 4, w - 4, h - 4, 22), R.LinearY(0, h, [(0, R.shade(NAVY, -0.45)), (1, NAVY)]))
    L.draw_text(c, "SCORE", w / 2, 12, 17, GOLD, INK, 3.0)
    return c


def best_pill():
    w, h = 276, 62
    c = R.Canvas(w, h)
    bevel_box(c, 2, 2, w - 2, h - 2, 29, R.hex_color("#5a3cc0"), depth=5, top_light=0.18, gloss=0.15)
    m = icons.crown(34, 28, 40)
    _icon(c, m, GOLD)
    L.draw_text(c, "BEST", 90, 19, 18, GOLD, INK, 3.0)
    return c


def logo_small():
    return L.title_canvas("ZELVONIC", 30, TITLE_FILL, INK, 5, (0, 0, 0.1, 0.45), 4, italic=0.06)


def round_button(d, base, icon_fn, icon_scale=0.62, icon_color=WHITE):
    c = R.Canvas(d, d + 6)
    c.fill(R.circle(d / 2, d / 2 + 5, d / 2 - 1), (0.02, 0.02, 0.12, 0.35))
    c.fill(R.circle(d / 2, d / 2, d / 2 - 1), INK)
    r = d / 2 - 4
    c.fill(R.circle(d / 2, d / 2 + 2, r), R.shade(base, -0.38))
    c.fill(R.circle(d / 2, d / 2 - 1, r - 1), R.LinearY(d / 2 - r, d / 2 + r, [(0, R.shade(base, 0.25)), (0.6, base), (1, R.shade(base, -0.1))]))
    c.fill(R.ellipse(d / 2, d / 2 - r * 0.45, r * 0.66, r * 0.36), (1, 1, 1, 0.2))
    if icon_fn is not None:
        _icon(c, icon_fn(d / 2, d / 2 - 1, d * icon_scale), icon_color)
    return c


def pill_button(w, h, base, text, icon_fn=None, cap=None):
    c = R.Canvas(w, h + 6)
    c.fill(R.rrect(0, 6, w, h + 6, h / 2), (0.02, 0.02, 0.12, 0.35))
    c.fill(R.rrect(0, 0, w, h, h / 2), INK)
    bevel_box(c, 4, 4, w - 4, h - 3, h / 2 - 4, base, depth=7)
    cap = cap or h * 0.34
    isz = h * 0.62
    room = w - h * 0.75 - (isz * 0.8 + 12 if icon_fn is not None else 0)
    tw = L.text_width(text, cap)
    if tw > room:  # long captions shrink to keep clear of the rounded ends
        cap *= room / tw
        tw = L.text_width(text, cap)
    if icon_fn is not None:
        total = isz * 0.8 + 12 + tw
        ix = w / 2 - total / 2 + isz * 0.4
        _icon(c, icon_fn(ix, (h - 7) / 2 + 1, isz))
        tx = ix + isz * 0.4 + 12 + tw / 2
    else:
        tx = w / 2
    L.draw_text(c, text, tx, (h - 7) / 2 - cap / 2 + 1, cap, WHITE, R.shade(base, -0.55), 3.5, (0.02, 0.02, 0.12, 0.3), 3)
    return c


def disabled(canvas):
    """A greyed copy of a picture, for disabled buttons."""
    out = R.Canvas(canvas.w, canvas.h)
    d, s = out.data, canvas.data
    for i in range(0, len(s), 4):
        a = s[i + 3]
        if a <= 0:
            continue
        g = (s[i] * 0.3 + s[i + 1] * 0.5 + s[i + 2] * 0.2) * 0.8 + 0.12 * a
        d[i] = d[i + 1] = g
        d[i + 2] = g * 1.05 if g * 1.05 < a else a
        d[i + 3] = a
    return out


def badge(color, d=46):
    c = R.Canvas(d, d)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 0.5), WHITE)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 4), R.LinearY(0, d, [(0, R.shade(color, 0.2)), (1, R.shade(color, -0.15))]))
    return c


def video_badge(d=46):
    c = badge(GREEN, d)
    _icon(c, icons.play(d / 2 + 1, d / 2, d * 0.62), WHITE, dy=1.5)
    return c


def panel(w, h, title=None, base=PANEL):
    """A pop-up panel with a gold title ribbon overlapping its top edge."""
    top = 34 if title else 0
    c = R.Canvas(w, h + top + 10)
    y0 = top
    c.fill(R.rrect(0, y0 + 10, w, y0 + h + 10, 34), (0.02, 0.02, 0.1, 0.45))
    c.fill(R.rrect(0, y0, w, y0 + h, 34), INK)
    c.fill(R.rrect(5, y0 + 5, w - 5, y0 + h - 5, 30), R.LinearY(y0, y0 + h, [(0, R.shade(base, 0.18)), (1, R.shade(base, -0.1))]))
    c.fill(R.rrect(5, y0 + 5, w - 5, y0 + h - 5, 30).subtract(R.rrect(8, y0 + 8, w - 8, y0 + h - 8, 27)), (1, 1, 1, 0.22))
    c.fill(R.rrect(22, y0 + 52 if title else y0 + 22, w - 22, y0 + h - 22, 20), R.with_alpha(R.shade(base, -0.35), 0.75))
    if title:
        rw = min(w - 60, L.text_width(title, 40) + 110)
        rx0, rx1 = w / 2 - rw / 2, w / 2 + rw / 2
        # ribbon tails
        for sgn in (-1, 1):
            x = rx0 if sgn < 0 else rx1
            tail = [(x - sgn * 10, 18), (x + sgn * 34, 18), (x + sgn * 22, 43), (x + sgn * 34, 68), (x - sgn * 10, 68)]
            c.fill(R.round_polygon(tail, 2), R.shade(GOLD_DARK, -0.3))
        c.fill(R.rrect(rx0, 0, rx1, 74, 18), INK)
        bevel_box(c, rx0 + 4, 4, rx1 - 4, 71, 15, GOLD_DARK, depth=6, top_light=0.35, gloss=0.2)
        L.draw_text(c, title, w / 2, 16, 36, TITLE_FILL, INK, 5.0, (0.1, 0.02, 0.0, 0.35), 3)
    return c


def star_picture(on, d=92):
    c = R.Canvas(d, d)
    s = d * 1.0
    if on:
        m = icons.star(d / 2, d / 2, s)
        c.fill(m.offset(0, 3), (0.05, 0.02, 0.1, 0.35))
        c.fill(icons.star(d / 2, d / 2, s * 1.08), INK)
        c.fill(m, R.LinearY(d * 0.1, d * 0.9, [(0, R.hex_color("#fff2a0")), (1, R.hex_color("#ffae22"))]))
        c.fill(icons.star(d / 2 - d * 0.04, d / 2 - d * 0.05, s * 0.45), (1, 1, 1, 0.35))
    else:
        # an empty slot, light enough to read against the dark panel
        c.fill(icons.star(d / 2, d / 2, s * 1.08), INK)
        c.fill(icons.star(d / 2, d / 2, s), R.mix(PERIWINKLE, WHITE, 0.2))
        c.fill(icons.star(d / 2, d / 2 + 2, s * 0.8), PERIWINKLE)
    return c


def field_box(w, h):
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, 16), INK)
    c.fill(R.rrect(3, 3, w - 3, h - 3, 13), CREAM)
    c.fill(R.Mask(3, 3, w - 3, 14, 1.0).intersect(R.rrect(3, 3, w - 3, h - 3, 13)), R.LinearY(3, 14, [(0, (0.3, 0.2, 0.1, 0.25)), (1, (0.3, 0.2, 0.1, 0.0))]))
    return c


def timer_bar_bg(w=380, h=30):
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, h / 2), INK)
    c.fill(R.rrect(3, 3, w - 3, h - 3, h / 2 - 3), R.shade(NAVY, -0.4))
    return c


def timer_bar_fill(w=370, h=20, color=GREEN):
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, h / 2), R.LinearY(0, h, [(0, R.shade(color, 0.35)), (0.5, color), (1, R.shade(color, -0.2))]))
    c.fill(R.rrect(6, 3, w - 6, h * 0.42, h * 0.2), (1, 1, 1, 0.3))
    return c


def clock_disc(d=170):
    """The round face behind the continue countdown."""
    c = R.Canvas(d, d)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 1), INK)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 6), R.LinearY(0, d, [(0, R.shade(BLUE, 0.2)), (1, R.shade(BLUE, -0.35))]))
    c.fill(R.ring(d / 2, d / 2, d / 2 - 16, 5), (1, 1, 1, 0.3))
    for k in range(12):
        a = math.radians(k * 30)
        r0, r1 = d / 2 - 24, d / 2 - 30
        c.fill(R.capsule(d / 2 + math.cos(a) * r0, d / 2 + math.sin(a) * r0, d / 2 + math.cos(a) * r1,
                         d / 2 + math.sin(a) * r1, 2.2), (1, 1, 1, 0.45))
    return c


def rays(d=420, n=14, color=(1.0, 0.9, 0.5)):
    """A soft sunburst behind rewards and records."""
    c = R.Canvas(d, d)
    cx = cy = d / 2
    for k in range(n):
        a0 = 2 * math.pi * k / n
        a1 = a0 + math.pi / n * 0.8
        pts = [(cx, cy), (cx + math.cos(a0) * d / 2, cy + math.sin(a0) * d / 2), (cx + math.cos(a1) * d / 2, cy + math.sin(a1) * d / 2)]
        c.fill(R.polygon(pts), R.Radial(cx, cy, d / 2, [(0, color + (0.55,)), (1, color + (0.0,))]))
    c.fill(R.circle(cx, cy, d * 0.22), R.Radial(cx, cy, d * 0.22, [(0, color + (0.6,)), (1, color + (0.0,))]))
    return c


def sparkle(d=48, color=(1.0, 1.0, 0.85)):
    c = R.Canvas(d, d)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 1), R.Radial(d / 2, d / 2, d / 2, [(0, color + (0.5,)), (1, color + (0.0,))]))
    c.fill(R.polygon(R.star_points(d / 2, d / 2, d * 0.48, d * 0.09, 4, -90)), color + (1.0,))
    return c


def medallion(d, base, icon_fn):
    """A big round reward icon: gold rim, coloured face, white pictogram."""
    c = R.Canvas(d, d + 8)
    c.fill(R.circle(d / 2, d / 2 + 7, d / 2 - 2), (0.02, 0.02, 0.1, 0.4))
    c.fill(R.circle(d / 2, d / 2, d / 2 - 1), INK)
    c.fill(R.circle(d / 2, d / 2, d / 2 - 6), R.LinearY(0, d, [(0, R.hex_color("#fff0a0")), (1, GOLD_DARK)]))
    r = d / 2 - 16
    c.fill(R.circle(d / 2, d / 2, r), R.LinearY(d / 2 - r, d / 2 + r, [(0, R.shade(base, 0.25)), (1, R.shade(base, -0.25))]))
    c.fill(R.ellipse(d / 2, d / 2 - r * 0.5, r * 0.7, r * 0.32), (1, 1, 1, 0.18))
    _icon(c, icon_fn(d / 2, d / 2, d * 0.55), WHITE, dy=4)
    return c


def ribbon(text, cap=44, base=RED):
    tw = L.text_width(text, cap)
    w, h = int(tw + 170), int(cap + 62)
    c = R.Canvas(w, h + 8)
    body_h = h - 18
    for sgn in (-1, 1):
        x = 50 if sgn < 0 else w - 50
        tail = [(x, 22), (x + sgn * 48, 22), (x + sgn * 30, 22 + body_h / 2), (x + sgn * 48, 22 + body_h), (x, 22 + body_h)]
        c.fill(R.round_polygon(tail, 2), INK)
        inner = [(x, 26), (x + sgn * 40, 26), (x + sgn * 25, 22 + body_h / 2), (x + sgn * 40, 18 + body_h), (x, 18 + body_h)]
        c.fill(R.round_polygon(inner, 2), R.shade(base, -0.35))
    c.fill(R.rrect(38, 4, w - 38, 4 + body_h + 8, 14), INK)
    bevel_box(c, 42, 8, w - 42, 8 + body_h, 11, base, depth=7, top_light=0.3, gloss=0.2)
    L.draw_text(c, text, w / 2, 8 + (body_h - 7) / 2 - cap / 2, cap, TITLE_FILL, INK, 5.0, (0.1, 0, 0, 0.35), 3)
    return c


def combo_word(text, colors):
    top, bottom = colors
    return L.title_canvas(text, 58, L.gradient_fill(top, bottom), INK, 7, (0.02, 0.0, 0.1, 0.5), 6, weight=1.3, italic=0.1)


def glow_ring(d=176, color=(1.0, 0.88, 0.35)):
    """The pulse around an aid button that wants attention."""
    c = R.Canvas(d, d)
    cx = cy = d / 2
    r = d / 2 - 20

    def f(x, y):
        dist = abs(math.hypot(x - cx, y - cy) - r)
        return color + (max(0.0, 1 - dist / 18) ** 2 * 0.9,)

    c.fill(R.ring(cx, cy, r, 40), R.Func(f))
    c.fill(R.ring(cx, cy, r, 5), color + (1.0,))
    return c


def warning_frame():
    """A red glow around the board, for the last free row."""
    bw, bh = BOARD_W + 2 * FRAME, BOARD_H + 2 * FRAME
    pad = 34
    w, h = bw + 2 * pad, bh + 2 * pad
    c = R.Canvas(w, h)
    x0, y0, x1, y1, rad = pad, pad, pad + bw, pad + bh, 26
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad
    red = R.hex_color("#ff3b3b")
    m = R.rrect(0, 0, w, h, 60).subtract(R.rrect(x0 + 40, y0 + 40, x1 - 40, y1 - 40, 10))

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        d = math.hypot(ox, oy) + min(max(qx, qy), 0.0) - rad
        if d >= 0:
            a = max(0.0, 1 - d / pad) ** 1.6
        else:
            a = max(0.0, 1 + d / 40) ** 2 * 0.8
        return red[:3] + (a,)

    c.fill(m, R.Func(f))
    return c


def finger():
    """The tutorial hand, its fingertip at the picture's top-left corner."""
    w, h = 210, 250
    c = R.Canvas(w, h)
    skin = R.hex_color("#ffd7b5")
    skin_dark = R.hex_color("#e9a982")
    cuff = BLUE

    def shape(grow):
        # the index finger runs from the tip (near the corner) down and right into the palm
        fingerm = R.strokes([[(22, 22), (92, 118)]], 20 + grow)
        palm = R.round_polygon([(70, 96), (150, 88), (188, 140), (176, 212), (104, 224), (70, 168)], 26 + grow)
        knuckles = R.strokes([[(118, 96), (150, 124)], [(140, 108), (172, 138)], [(158, 126), (186, 152)]], 17 + grow)
        thumb = R.strokes([[(78, 150), (44, 128)]], 16 + grow)
        return fingerm.union(palm).union(knuckles).union(thumb)

    c.fill(shape(0).offset(5, 7), (0.02, 0.02, 0.12, 0.35))
    c.fill(shape(5), INK)
    c.fill(shape(0), R.LinearY(10, 230, [(0, R.shade(skin, 0.2)), (1, skin_dark)]))
    c.fill(R.strokes([[(24, 24), (60, 74)]], 6), (1, 1, 1, 0.35))
    c.fill(R.ellipse(26, 27, 8, 6), (1, 1, 1, 0.55))
    cuffm = R.round_polygon([(140, 214), (196, 170), (210, 196), (158, 246)], 6)
    c.fill(cuffm, cuff)
    return c


def tutorial_mask(hole_rows, w=1000, h=1700, board_center_y=630, screen_center_y=640):
    """A dark veil over the screen with a lit slot over the given board rows (row 0 at the
    bottom). The picture is centred on the screen centre, the board is 10 points lower."""
    c = R.Canvas(w, h)
    veil = (0.02, 0.02, 0.1, 0.62)
    bottom_y = board_center_y - BOARD_H / 2  # screen y (up) of the board's bottom edge
    r0, r1 = min(hole_rows), max(hole_rows)
    hole_bottom_up = bottom_y + r0 * 75 - 6
    hole_top_up = bottom_y + (r1 + 1) * 75 + 6
    # screen y up -> picture y down; the picture's centre sits on the screen centre
    ty = h / 2 + screen_center_y - hole_top_up
    by = h / 2 + screen_center_y - hole_bottom_up
    lx = w / 2 - BOARD_W / 2 - 6
    rx = w / 2 + BOARD_W / 2 + 6
    hole = R.rrect(lx, ty, rx, by, 16)
    veil_mask = R.Mask(0, 0, w, h, 1.0).subtract(hole)
    c.fill(veil_mask, veil)
    rim = R.rrect(lx - 4, ty - 4, rx + 4, by + 4, 20).subtract(hole)
    c.fill(rim, (1.0, 0.9, 0.45, 0.95))
    return c


# --- Loading screen -----------------------------------------------------------------------


def logo():
    """The title for the loading screen, with a row of bars under it."""
    title = L.title_canvas("ZELVONIC", 76, L.gradient_fill(WHITE, R.hex_color("#ffd66b")), INK, 10,
                           (0.02, 0.0, 0.12, 0.5), 9, weight=1.3, italic=0.08)
    w = max(title.w, 5 * 75 + 4 * 8)
    c = R.Canvas(w, title.h + 96)
    # a little bar row: one of each colour, with their motifs
    from art_blocks import bar
    x = w / 2 - (75 * 5 + 4 * 8) / 2
    for k in range(1, 6):
        b = bar(1, k)
        c.draw(b, x, title.h + 14)
        x += 83
    c.draw(title, (w - title.w) / 2, 0)
    return c


def loading_frame(w=540, h=48):
    c = R.Canvas(w, h + 4)
    c.fill(R.rrect(0, 4, w, h + 4, h / 2), (0.02, 0.02, 0.1, 0.4))
    c.fill(R.rrect(0, 0, w, h, h / 2), INK)
    c.fill(R.rrect(5, 5, w - 5, h - 5, h / 2 - 5), R.shade(NAVY, -0.45))
    return c


def loading_fill(w=526, h=34):
    c = R.Canvas(w, h)
    c.fill(R.rrect(0, 0, w, h, h / 2), R.LinearY(0, h, [(0, R.hex_color("#fff0a0")), (0.5, GOLD), (1, GOLD_DARK)]))
    c.fill(R.rrect(10, 4, w - 10, h * 0.42, h * 0.2), (1, 1, 1, 0.4))
    stripes = R.strokes([[(x, h), (x + 16, 0)] for x in range(-10, w, 30)], 5).intersect(R.rrect(0, 0, w, h, h / 2))
    c.fill(stripes, (1, 1, 1, 0.16))
    return c


def app_icon(size, maskable=False):
    """The home-screen icon: three bars on the board, one row full, on the backdrop's indigo.
    The maskable one is opaque and square, its board well inside the centre circle of four
    fifths of its side (the zone every mask keeps); the other is a rounded tile on transparency,
    its board larger, for launchers that show the icon as it is."""
    from palette import BAR_COLORS
    c = R.Canvas(size, size)
    k = size / 512.0
    backdrop = R.LinearY(0, size, [(0, BG_TOP), (1, BG_BOTTOM)])
    if maskable:
        c.fill(R.rrect(0, 0, size, size, 0), backdrop)
        zoom = 0.9
    else:
        c.fill(R.rrect(0, 0, size, size, 96 * k), backdrop)
        zoom = 1.2

    def at(v):  # a point of the 512 drawing, zoomed about the middle
        return (256 + (v - 256) * zoom) * k

    c.fill(R.rrect(at(96), at(96), at(416), at(416), 36 * k * zoom), BOARD)
    cell = 72 * zoom * k
    # (row, first cell, width, colour): a full row under two waiting bars
    for row, first, width, colour in ((0, 1, 2, 2), (1, 0, 3, 4), (2, 0, 4, 1)):
        x0 = at(112) + first * cell
        y0 = at(112) + (row + 1) * cell + row * 4 * k * zoom
        bevel_box(c, x0 + 2 * k * zoom, y0, x0 + width * cell - 2 * k * zoom,
                  y0 + cell - 4 * k * zoom, 14 * k * zoom, BAR_COLORS[colour],
                  depth=max(2, 6 * k * zoom))
    return c
