"""Bars, bombs, the hint pictures and the bomb explosion frames."""

import math
import random

import raster as R
from palette import BAR_COLORS, BAR_MOTIFS, INK, WHITE, GOLD

CELL = 75


def bevel_box(c, x0, y0, x1, y1, r, base, depth=6, top_light=0.22, gloss=0.22, rim=True):
    """A flat box with a soft bevel: a darker lower side, a face with a light-to-base
    gradient, a gloss band across the top and a thin light rim."""
    side = R.shade(base, -0.38)
    c.fill(R.rrect(x0, y0, x1, y1, r), side)
    face = R.rrect(x0, y0, x1, y1 - depth, r)
    c.fill(face, R.LinearY(y0, y1 - depth, [(0, R.shade(base, top_light)), (0.55, base), (1, R.shade(base, -0.08))]))
    if rim:
        inner = R.rrect(x0 + 2.5, y0 + 2.5, x1 - 2.5, y1 - depth - 2.5, max(1, r - 2.5))
        c.fill(face.subtract(inner), R.LinearY(y0, y1 - depth, [(0, (1, 1, 1, 0.55)), (0.5, (1, 1, 1, 0.12)), (1, (1, 1, 1, 0.0))]))
    if gloss > 0:
        gh = (y1 - depth - y0) * 0.42
        g = R.rrect(x0 + r * 0.55, y0 + 4, x1 - r * 0.55, y0 + 4 + gh, max(1, r * 0.7))
        c.fill(g, R.LinearY(y0 + 4, y0 + 4 + gh, [(0, (1, 1, 1, gloss)), (1, (1, 1, 1, 0.02))]))
    return face


def _engrave(c, mask, base, depth=1.6):
    """An engraved motif: a light lip below, the cut itself in a darker shade."""
    c.fill(mask.offset(0, 2), R.shade(base, 0.45), opacity=0.55)
    c.fill(mask, R.shade(base, -0.32))
    c.fill(mask.offset(0, -1), R.shade(base, -0.5), opacity=0.35)


def motif_mask(kind, cx, cy):
    if kind == "dots":
        m = None
        for dx, dy in ((-9, -9), (9, -9), (-9, 9), (9, 9)):
            d = R.circle(cx + dx, cy + dy, 5.6)
            m = d if m is None else m.union(d)
        return m
    if kind == "stripes":
        lines = [[(cx - 15 + k * 12, cy + 13), (cx - 3 + k * 12, cy - 13)] for k in range(-1, 2)]
        return R.strokes(lines, 3.6)
    if kind == "ring":
        return R.ring(cx, cy, 12.5, 6.5)
    if kind == "diamond":
        return R.round_polygon([(cx, cy - 17), (cx + 14, cy), (cx, cy + 17), (cx - 14, cy)], 2.5)
    if kind == "chevron":
        return R.strokes([[(cx - 14, cy + 7), (cx, cy - 8), (cx + 14, cy + 7)]], 4.6)
    raise ValueError(kind)


def bar(width, color):
    base = BAR_COLORS[color]
    w = width * CELL
    c = R.Canvas(w, CELL)
    bevel_box(c, 2.5, 2.5, w - 2.5, CELL - 2.5, 15, base, depth=7)
    for i in range(width):
        _engrave(c, motif_mask(BAR_MOTIFS[color], i * CELL + CELL / 2, CELL / 2 - 3.5), base)
    return c


def bomb_icon(c, cx, cy, r=19):
    """A round black bomb with a fuse and a spark."""
    c.fill(R.circle(cx + 1.5, cy + 3, r), (0, 0, 0, 0.35))
    c.fill(R.circle(cx, cy, r), R.Radial(cx - r * 0.35, cy - r * 0.4, r * 1.5,
                                          [(0, R.hex_color("#5b5870")), (0.5, R.hex_color("#2a2738")), (1, R.hex_color("#100e18"))]))
    c.fill(R.ellipse(cx - r * 0.38, cy - r * 0.42, r * 0.32, r * 0.2), (1, 1, 1, 0.55))
    # fuse cap and fuse
    cap = R.round_polygon([(cx + r * 0.35, cy - r * 0.95), (cx + r * 0.85, cy - r * 0.55),
                           (cx + r * 0.6, cy - r * 0.25), (cx + r * 0.1, cy - r * 0.65)], 1.5)
    c.fill(cap, R.hex_color("#8d8aa3"))
    fuse = [(cx + r * 0.62, cy - r * 0.72), (cx + r * 0.9, cy - r * 1.05), (cx + r * 1.05, cy - r * 1.2)]
    c.fill(R.strokes([fuse], 2.2), R.hex_color("#c9a36b"))
    sx, sy = cx + r * 1.1, cy - r * 1.28
    c.fill(R.circle(sx, sy, 7), (1.0, 0.6, 0.1, 0.35))
    c.fill(R.polygon(R.star_points(sx, sy, 7.5, 3.0, 6, -90)), R.hex_color("#ffb12b"))
    c.fill(R.polygon(R.star_points(sx, sy, 4.2, 1.8, 6, -60)), R.hex_color("#fff4b0"))


def bomb_bar(width):
    w = width * CELL
    c = R.Canvas(w, CELL)
    base = R.hex_color("#3b3450")
    outer = R.rrect(1, 1, w - 1, CELL - 1, 16)
    c.fill(outer, R.hex_color("#ff7a2a"))
    bevel_box(c, 4, 4, w - 4, CELL - 4, 13, base, depth=6, top_light=0.18, gloss=0.12)
    # hazard stripes along the bottom lip
    stripes = R.Mask(8, CELL - 12, w - 8, CELL - 6)
    band = R.rrect(8, CELL - 13, w - 8, CELL - 6, 3)
    c.fill(band, R.hex_color("#ffcf3a"))
    lines = [[(x, CELL - 5), (x + 8, CELL - 14)] for x in range(4, w, 14)]
    c.fill(R.strokes(lines, 2.6).intersect(band), R.hex_color("#231f2e"))
    del stripes
    for i in range(width):
        bomb_icon(c, i * CELL + CELL / 2 - 3, CELL / 2 - 1, 17)
    return c


def light(width):
    """The target highlight of the hint: a glowing outline box."""
    w = width * CELL
    c = R.Canvas(w, CELL)
    outer = R.rrect(1, 1, w - 1, CELL - 1, 16)
    inner = R.rrect(6, 6, w - 6, CELL - 6, 11)
    c.fill(outer, (1.0, 0.95, 0.6, 0.32))
    c.fill(outer.subtract(inner), (1.0, 0.93, 0.45, 0.95))
    c.fill(R.rrect(3.5, 3.5, w - 3.5, CELL - 3.5, 14).subtract(R.rrect(5, 5, w - 5, CELL - 5, 12)), (1, 1, 1, 0.9))
    return c


def prompt_arrow():
    """A chunky arrow pointing right."""
    w, h = 76, 64
    c = R.Canvas(w, h)
    pts = [(6, 22), (38, 22), (38, 8), (70, 32), (38, 56), (38, 42), (6, 42)]
    shadow = R.round_polygon([(x, y + 3) for x, y in pts], 3)
    c.fill(shadow, (0, 0, 0.1, 0.35))
    body = R.round_polygon(pts, 3)
    c.fill(R.strokes([pts + pts[:1]], 4.2), INK)
    c.fill(body, R.LinearY(8, 56, [(0, R.hex_color("#fff6b8")), (1, GOLD)]))
    return c


def _burst_points(cx, cy, rx, ry, n, spike, phase, rng_offsets):
    pts = []
    for k in range(n * 2):
        a = phase + k * math.pi / n
        r = 1.0 if k % 2 == 0 else spike
        r *= rng_offsets[k % len(rng_offsets)]
        pts.append((cx + math.cos(a) * rx * r, cy + math.sin(a) * ry * r))
    return pts


def explosion_frames(width, count=18, seed=0):
    """The bomb explosion over a bar of `width` cells: a cartoon burst (red, orange, yellow,
    white core) that swells and breaks into fire puffs, sparks and a shock ring, then smoke.
    Every frame has exactly the bar's size (width x 75 cells by 75), so showing one on the bar
    leaves its cell markers on the cell centres; the particle burst carries the blast beyond."""
    rng = random.Random(1000 + width * 17 + seed)
    bw = width * CELL
    fw, fh = bw, CELL
    cx, cy = fw / 2, fh / 2
    n = 7 + 2 * width
    jitter = [rng.uniform(0.85, 1.1) for _ in range(2 * n)]
    sparks = []
    for _ in range(10 + 4 * width):
        a = rng.uniform(0, 2 * math.pi)
        sparks.append((a, rng.uniform(0.6, 1.0), rng.uniform(-bw / 2 + 14, bw / 2 - 14)))
    puffs = []
    for i in range(width):
        for k in range(3):
            puffs.append((i * CELL + CELL / 2 - bw / 2 + rng.uniform(-12, 12), rng.uniform(-8, 8),
                          rng.uniform(0.8, 1.1)))
    layers = [(1.0, R.hex_color("#e8412a")), (0.8, R.hex_color("#ff8a1f")), (0.6, R.hex_color("#ffd23a")),
              (0.38, R.hex_color("#fff8d8"))]
    frames = []
    for f in range(count):
        t = f / (count - 1)
        c = R.Canvas(fw, fh)
        # smoke, rising late
        if t > 0.35:
            k = (t - 0.35) / 0.65
            for px, py, s in puffs:
                r = (10 + 8 * k) * s
                c.fill(R.circle(cx + px, cy + py - 10 * k, r), (0.36, 0.33, 0.42, 0.55 * (1 - k)))
        # fire puffs after the burst
        if 0.25 < t < 0.8:
            k = (t - 0.25) / 0.55
            for px, py, s in puffs:
                r = (17 - 7 * k) * s
                x, y = cx + px * (1 + 0.15 * k), cy + py * (1 + 0.15 * k) - 5 * k
                c.fill(R.circle(x, y, r), R.Radial(x - r * 0.3, y - r * 0.3, r * 1.4,
                                                   [(0, R.with_alpha(R.hex_color("#fff1a8"), 1 - k)),
                                                    (1, R.with_alpha(R.hex_color("#ff5a1f"), 0.8 * (1 - k)))]))
        # the first frames still show the bar's place, glowing white-hot
        if t < 0.2:
            k = t / 0.2
            c.fill(R.rrect(cx - bw / 2 + 2, cy - 35, cx + bw / 2 - 2, cy + 35, 15), (1.0, 0.96, 0.78, 1 - k))
        # the burst
        if t < 0.42:
            k = t / 0.42
            grow = math.sin(min(1.0, k * 1.5) * math.pi / 2)
            fade = 1.0 if k < 0.6 else 1 - (k - 0.6) / 0.4
            rx = (bw / 2 - 2) * (0.55 + 0.45 * grow)
            ry = 36 * (0.55 + 0.45 * grow)
            for scale, col in layers:
                pts = _burst_points(cx, cy, rx * scale, ry * scale, n, 0.62, k * 0.5, jitter)
                c.fill(R.polygon(pts), R.with_alpha(col, fade))
        # shock ring
        if 0.1 < t < 0.65:
            k = (t - 0.1) / 0.55
            rx, ry = bw / 2 - 14 + 12 * k, 22 + 14 * k
            m = R.ellipse(cx, cy, rx, ry).subtract(R.ellipse(cx, cy, max(1, rx - 7), max(1, ry - 7)))
            c.fill(m, (1.0, 0.97, 0.8, 0.9 * (1 - k)))
        # sparks
        if 0.05 < t < 0.9:
            k = (t - 0.05) / 0.85
            for a, sp, ox in sparks:
                dist = (12 + 22 * sp) * math.sin(k * math.pi / 2)
                x = cx + ox * 0.6 + math.cos(a) * dist
                y = cy + math.sin(a) * dist * 0.8
                tail = 10 * (1 - k) + 3
                x2, y2 = x - math.cos(a) * tail, y - math.sin(a) * tail * 0.8
                c.fill(R.capsule(x, y, x2, y2, 2.6 * (1 - 0.5 * k)), R.with_alpha(R.hex_color("#ffe27a"), 1 - k * k))
        frames.append(c)
    return frames


def blow_box():
    """The revive blast over the four bottom rows: a bright box of light."""
    w, h = 620, 320
    c = R.Canvas(w, h)
    for k, a in ((0, 0.10), (8, 0.16), (16, 0.22), (24, 0.3)):
        c.fill(R.rrect(k, k, w - k, h - k, 40 - k), (1.0, 0.85, 0.4, a))
    c.fill(R.rrect(30, 30, w - 30, h - 30, 18), R.Radial(w / 2, h / 2, w / 2, [(0, (1, 1, 0.95, 0.95)), (1, (1, 0.9, 0.55, 0.6))], sy=0.5))
    rng = random.Random(77)
    for _ in range(26):
        x, y = rng.uniform(40, w - 40), rng.uniform(40, h - 40)
        r = rng.uniform(6, 14)
        c.fill(R.polygon(R.star_points(x, y, r, r * 0.35, 4, rng.uniform(0, 90))), (1, 1, 1, 0.85))
    return c


def white():
    c = R.Canvas(8, 8)
    c.fill(R.Mask(0, 0, 8, 8, 1.0), WHITE)
    return c
