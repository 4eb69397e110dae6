"""White pictograms as coverage masks, drawn into a box of side `s` centred on (cx, cy)."""

import math

import raster as R


def pause(cx, cy, s):
    w = s * 0.12
    return R.strokes([[(cx - s * 0.17, cy - s * 0.27), (cx - s * 0.17, cy + s * 0.27)],
                      [(cx + s * 0.17, cy - s * 0.27), (cx + s * 0.17, cy + s * 0.27)]], w)


def play(cx, cy, s):
    r = s * 0.34
    pts = [(cx - r * 0.7, cy - r), (cx + r * 1.05, cy), (cx - r * 0.7, cy + r)]
    return R.round_polygon(pts, s * 0.05)


def _arrow_arc(cx, cy, r, a0, a1, width, head):
    """An arc from a0 to a1 (degrees) with an arrowhead at a1."""
    pts = R.arc_points(cx, cy, r, r, a0, a1, 20)
    m = R.strokes([pts], width)
    a = math.radians(a1)
    ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
    # the tangent in the drawing direction (screen space, y down)
    sgn = 1 if a1 > a0 else -1
    tx, ty = -math.sin(a) * sgn, -math.cos(a) * sgn
    nx, ny = -ty, tx
    tip = (ex + tx * head * 1.1, ey + ty * head * 1.1)
    left = (ex + nx * head, ey + ny * head)
    right = (ex - nx * head, ey - ny * head)
    return m.union(R.round_polygon([tip, left, right], width * 0.3))


def undo(cx, cy, s):
    return _arrow_arc(cx + s * 0.04, cy + s * 0.04, s * 0.27, -120, 130, s * 0.085, s * 0.17)


def restart(cx, cy, s):
    return _arrow_arc(cx, cy, s * 0.27, 200, -70, s * 0.085, s * 0.16)


def bulb(cx, cy, s):
    r = s * 0.22
    top = R.circle(cx, cy - s * 0.08, r)
    neck = R.round_polygon([(cx - r * 0.62, cy + s * 0.02), (cx + r * 0.62, cy + s * 0.02),
                            (cx + r * 0.45, cy + s * 0.2), (cx - r * 0.45, cy + s * 0.2)], s * 0.02)
    base = R.strokes([[(cx - r * 0.42, cy + s * 0.26), (cx + r * 0.42, cy + s * 0.26)],
                      [(cx - r * 0.28, cy + s * 0.34), (cx + r * 0.28, cy + s * 0.34)]], s * 0.04)
    m = top.union(neck).union(base)
    rays = []
    for a in (150, 110, 70, 30, 190, -10):
        ra = math.radians(a)
        r0, r1 = r * 1.35, r * 1.75
        rays.append([(cx + math.cos(ra) * r0, cy - s * 0.08 - math.sin(ra) * r0),
                     (cx + math.cos(ra) * r1, cy - s * 0.08 - math.sin(ra) * r1)])
    return m.union(R.strokes(rays, s * 0.035))


def speaker(cx, cy, s, waves=True):
    body = R.round_polygon([(cx - s * 0.3, cy - s * 0.1), (cx - s * 0.14, cy - s * 0.1), (cx + s * 0.04, cy - s * 0.27),
                            (cx + s * 0.04, cy + s * 0.27), (cx - s * 0.14, cy + s * 0.1), (cx - s * 0.3, cy + s * 0.1)],
                           s * 0.03)
    if not waves:
        return body
    w1 = R.arc_points(cx + s * 0.06, cy, s * 0.14, s * 0.14, -45, 45, 8)
    w2 = R.arc_points(cx + s * 0.06, cy, s * 0.27, s * 0.27, -45, 45, 10)
    return body.union(R.strokes([w1, w2], s * 0.045))


def speaker_off(cx, cy, s):
    body = speaker(cx - s * 0.04, cy, s, waves=False)
    x = R.strokes([[(cx + s * 0.12, cy - s * 0.1), (cx + s * 0.32, cy + s * 0.1)],
                   [(cx + s * 0.32, cy - s * 0.1), (cx + s * 0.12, cy + s * 0.1)]], s * 0.05)
    return body.union(x)


def note(cx, cy, s):
    h1 = R.ellipse(cx - s * 0.17, cy + s * 0.2, s * 0.1, s * 0.075)
    h2 = R.ellipse(cx + s * 0.17, cy + s * 0.14, s * 0.1, s * 0.075)
    stems = R.strokes([[(cx - s * 0.08, cy + s * 0.2), (cx - s * 0.08, cy - s * 0.22)],
                       [(cx + s * 0.26, cy + s * 0.14), (cx + s * 0.26, cy - s * 0.28)]], s * 0.035)
    beam = R.round_polygon([(cx - s * 0.1, cy - s * 0.2), (cx + s * 0.28, cy - s * 0.3),
                            (cx + s * 0.28, cy - s * 0.19), (cx - s * 0.1, cy - s * 0.09)], s * 0.01)
    return h1.union(h2).union(stems).union(beam)


def slash(cx, cy, s):
    return R.strokes([[(cx - s * 0.3, cy - s * 0.3), (cx + s * 0.3, cy + s * 0.3)]], s * 0.05)


def podium(cx, cy, s):
    b = s * 0.36
    bars = [(-0.3, 0.02, -0.1), (-0.1, -0.2, 0.1), (0.1, -0.06, 0.3)]
    m = None
    for x0, top, x1 in bars:
        r = R.rrect(cx + x0 * s, cy + top * s, cx + x1 * s - s * 0.02, cy + b * 0.75, s * 0.03)
        m = r if m is None else m.union(r)
    star = R.polygon(R.star_points(cx, cy - s * 0.32, s * 0.09, s * 0.04))
    return m.union(star)


def star(cx, cy, s, fat=0.46):
    return R.round_polygon(R.star_points(cx, cy + s * 0.03, s * 0.42, s * 0.42 * fat), s * 0.035)


def share(cx, cy, s):
    p = [(cx + s * 0.2, cy - s * 0.22), (cx - s * 0.2, cy), (cx + s * 0.2, cy + s * 0.22)]
    m = R.strokes([[p[0], p[1], p[2]]], s * 0.04)
    for x, y in p:
        m = m.union(R.circle(x, y, s * 0.1))
    return m


def close(cx, cy, s):
    d = s * 0.2
    return R.strokes([[(cx - d, cy - d), (cx + d, cy + d)], [(cx + d, cy - d), (cx - d, cy + d)]], s * 0.08)


def video(cx, cy, s):
    box = R.rrect(cx - s * 0.32, cy - s * 0.2, cx + s * 0.14, cy + s * 0.2, s * 0.06)
    lens = R.round_polygon([(cx + s * 0.14, cy - s * 0.05), (cx + s * 0.34, cy - s * 0.18),
                            (cx + s * 0.34, cy + s * 0.18), (cx + s * 0.14, cy + s * 0.05)], s * 0.02)
    return box.union(lens)


def gift(cx, cy, s):
    box = R.rrect(cx - s * 0.28, cy - s * 0.06, cx + s * 0.28, cy + s * 0.32, s * 0.03)
    lid = R.rrect(cx - s * 0.33, cy - s * 0.17, cx + s * 0.33, cy - s * 0.02, s * 0.03)
    bow = R.strokes([R.arc_points(cx - s * 0.1, cy - s * 0.25, s * 0.1, s * 0.07, 0, 360, 14),
                     R.arc_points(cx + s * 0.1, cy - s * 0.25, s * 0.1, s * 0.07, 0, 360, 14)], s * 0.035)
    return box.union(lid).union(bow)


def crown(cx, cy, s):
    pts = [(cx - s * 0.34, cy + s * 0.22), (cx - s * 0.38, cy - s * 0.2), (cx - s * 0.16, cy + s * 0.0),
           (cx, cy - s * 0.3), (cx + s * 0.16, cy + s * 0.0), (cx + s * 0.38, cy - s * 0.2), (cx + s * 0.34, cy + s * 0.22)]
    m = R.round_polygon(pts, s * 0.03)
    for x, y in ((cx - s * 0.38, cy - s * 0.22), (cx, cy - s * 0.32), (cx + s * 0.38, cy - s * 0.22)):
        m = m.union(R.circle(x, y, s * 0.055))
    return m


def check(cx, cy, s):
    return R.strokes([[(cx - s * 0.24, cy + s * 0.02), (cx - s * 0.06, cy + s * 0.2), (cx + s * 0.26, cy - s * 0.18)]], s * 0.08)


def tv(cx, cy, s):
    box = R.rrect(cx - s * 0.36, cy - s * 0.24, cx + s * 0.36, cy + s * 0.26, s * 0.08)
    inner = R.rrect(cx - s * 0.28, cy - s * 0.16, cx + s * 0.28, cy + s * 0.18, s * 0.05)
    ant = R.strokes([[(cx - s * 0.14, cy - s * 0.42), (cx, cy - s * 0.26), (cx + s * 0.14, cy - s * 0.42)]], s * 0.035)
    return box.subtract(inner).union(ant).union(play(cx + s * 0.02, cy + s * 0.01, s * 0.5))


def mail(cx, cy, s):
    box = R.rrect(cx - s * 0.34, cy - s * 0.22, cx + s * 0.34, cy + s * 0.22, s * 0.05)
    inner = R.rrect(cx - s * 0.28, cy - s * 0.16, cx + s * 0.28, cy + s * 0.16, s * 0.02)
    flap = R.strokes([[(cx - s * 0.26, cy - s * 0.13), (cx, cy + s * 0.06), (cx + s * 0.26, cy - s * 0.13)]], s * 0.035)
    return box.subtract(inner).union(flap)


def pencil(cx, cy, s):
    pts = [(cx - s * 0.3, cy + s * 0.3), (cx - s * 0.26, cy + s * 0.14), (cx + s * 0.14, cy - s * 0.26),
           (cx + s * 0.3, cy - s * 0.1), (cx - s * 0.1, cy + s * 0.3)]
    return R.round_polygon(pts, s * 0.02)
