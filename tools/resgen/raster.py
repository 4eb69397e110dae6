"""A small software rasteriser: coverage masks from analytic shapes, paints, and a canvas
of premultiplied float RGBA that writes itself as a PNG (zlib + struct only).

Coordinates are image pixels, x to the right and y down, pixel centres at +0.5.
Shapes make a Mask (a coverage buffer over their bounding box); masks combine by max
(union), min (intersection) and difference; a Canvas composites a mask with a paint.
"""

import math
import struct
import zlib
from array import array


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def lerp(a, b, t):
    return a + (b - a) * t


def hex_color(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0, alpha)


def mix(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def shade(color, amount):
    """Lighter towards white for amount > 0, darker towards black for amount < 0."""
    r, g, b, a = color
    if amount >= 0:
        return (lerp(r, 1, amount), lerp(g, 1, amount), lerp(b, 1, amount), a)
    k = 1 + amount
    return (r * k, g * k, b * k, a)


def with_alpha(color, alpha):
    return (color[0], color[1], color[2], alpha)


# --- Masks --------------------------------------------------------------------------------


class Mask:
    """Coverage 0..1 over the integer box [x0, x1) x [y0, y1)."""

    __slots__ = ("x0", "y0", "x1", "y1", "w", "h", "data")

    def __init__(self, x0, y0, x1, y1, fill=0.0):
        self.x0, self.y0 = int(math.floor(x0)), int(math.floor(y0))
        self.x1, self.y1 = int(math.ceil(x1)), int(math.ceil(y1))
        self.w = max(0, self.x1 - self.x0)
        self.h = max(0, self.y1 - self.y0)
        self.data = array("f", [fill]) * (self.w * self.h)

    def get(self, x, y):
        if self.x0 <= x < self.x1 and self.y0 <= y < self.y1:
            return self.data[(y - self.y0) * self.w + (x - self.x0)]
        return 0.0

    def union(self, other):
        """A new mask covering both boxes, coverage max."""
        out = Mask(min(self.x0, other.x0), min(self.y0, other.y0), max(self.x1, other.x1), max(self.y1, other.y1))
        for m in (self, other):
            _max_into(out, m)
        return out

    def add(self, other):
        """In place max with another mask (clipped to this box)."""
        _max_into(self, other)
        return self

    def intersect(self, other):
        out = Mask(self.x0, self.y0, self.x1, self.y1)
        d, w = out.data, out.w
        for y in range(out.y0, out.y1):
            row = (y - out.y0) * w
            for x in range(out.x0, out.x1):
                a = self.data[row + x - self.x0]
                if a > 0.0:
                    b = other.get(x, y)
                    d[row + x - out.x0] = a if a < b else b
        return out

    def subtract(self, other):
        out = Mask(self.x0, self.y0, self.x1, self.y1)
        out.data = array("f", self.data)
        d, w = out.data, out.w
        ox0, oy0, ox1, oy1 = max(self.x0, other.x0), max(self.y0, other.y0), min(self.x1, other.x1), min(self.y1, other.y1)
        for y in range(oy0, oy1):
            row = (y - out.y0) * w
            orow = (y - other.y0) * other.w
            for x in range(ox0, ox1):
                b = other.data[orow + x - other.x0]
                if b > 0.0:
                    i = row + x - out.x0
                    d[i] = d[i] * (1.0 - b)
        return out

    def scaled(self, k):
        out = Mask(self.x0, self.y0, self.x1, self.y1)
        out.data = array("f", (v * k for v in self.data))
        return out

    def offset(self, dx, dy):
        dx, dy = int(round(dx)), int(round(dy))
        out = Mask(self.x0 + dx, self.y0 + dy, self.x1 + dx, self.y1 + dy)
        out.data = array("f", self.data)
        return out


def _max_into(out, m):
    x0, y0 = max(out.x0, m.x0), max(out.y0, m.y0)
    x1, y1 = min(out.x1, m.x1), min(out.y1, m.y1)
    if x0 >= x1 or y0 >= y1:
        return
    d, w = out.data, out.w
    for y in range(y0, y1):
        row = (y - out.y0) * w - out.x0
        mrow = (y - m.y0) * m.w - m.x0
        for x in range(x0, x1):
            b = m.data[mrow + x]
            if b > d[row + x]:
                d[row + x] = b


def mask_from_sdf(bbox, sdf):
    """Coverage from a signed distance function (negative inside) over bbox."""
    x0, y0, x1, y1 = bbox
    m = Mask(x0, y0, x1, y1)
    d, w = m.data, m.w
    for j in range(m.h):
        py = m.y0 + j + 0.5
        row = j * w
        for i in range(w):
            v = 0.5 - sdf(m.x0 + i + 0.5, py)
            if v > 0.0:
                d[row + i] = 1.0 if v >= 1.0 else v
    return m


def rrect(x0, y0, x1, y1, r):
    """A rounded rectangle; its interior rows are filled directly, only the rim is measured."""
    r = max(0.0, min(r, (x1 - x0) / 2, (y1 - y0) / 2))
    m = Mask(x0 - 1, y0 - 1, x1 + 1, y1 + 1)
    d, w = m.data, m.w
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    ones = array("f", [1.0])
    for j in range(m.h):
        py = m.y0 + j + 0.5
        row = j * w
        qy = abs(py - cy) - hy
        # the x range whose pixels are surely inside (distance <= -0.5)
        rr = r - 0.5
        if qy <= 0.0:
            half = (x1 - x0) / 2 - 0.5 if abs(py - cy) <= (y1 - y0) / 2 - 0.5 else -1.0
        elif rr > qy:
            half = hx + math.sqrt(rr * rr - qy * qy)
        else:
            half = -1.0
        ia = int(math.ceil(cx - half - 0.5 - m.x0)) if half > 0 else w
        ib = int(math.floor(cx + half - 0.5 - m.x0)) if half > 0 else -1
        if ia <= ib:
            d[row + ia:row + ib + 1] = ones * (ib - ia + 1)
        for i in range(w):
            if ia <= i <= ib:
                continue
            px = m.x0 + i + 0.5
            qx = abs(px - cx) - hx
            ox, oy = (qx if qx > 0 else 0.0), (qy if qy > 0 else 0.0)
            inner = qx if qx > qy else qy
            dist = math.sqrt(ox * ox + oy * oy) + (inner if inner < 0 else 0.0) - r
            v = 0.5 - dist
            if v > 0.0:
                d[row + i] = 1.0 if v >= 1.0 else v
    return m


def ellipse(cx, cy, rx, ry):
    rx, ry = max(rx, 0.01), max(ry, 0.01)

    def sdf(x, y):
        # an approximation good near the rim: scaled radial distance
        nx, ny = (x - cx) / rx, (y - cy) / ry
        k = math.sqrt(nx * nx + ny * ny)
        if k == 0.0:
            return -min(rx, ry)
        g = math.sqrt((nx / rx) ** 2 + (ny / ry) ** 2)
        return (k - 1.0) * k / g if g > 0 else 0.0

    return mask_from_sdf((cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1), sdf)


def circle(cx, cy, r):
    m = Mask(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)
    d, w = m.data, m.w
    for j in range(m.h):
        dy = m.y0 + j + 0.5 - cy
        row = j * w
        dy2 = dy * dy
        rin = r - 0.5
        inner = math.sqrt(rin * rin - dy2) if rin > 0 and rin * rin > dy2 else -1.0
        for i in range(w):
            dx = m.x0 + i + 0.5 - cx
            if inner >= 0 and -inner <= dx <= inner:
                d[row + i] = 1.0
                continue
            v = 0.5 - (math.sqrt(dx * dx + dy2) - r)
            if v > 0.0:
                d[row + i] = 1.0 if v >= 1.0 else v
    return m


def ring(cx, cy, r, width):
    half = width / 2

    def sdf(x, y):
        return abs(math.hypot(x - cx, y - cy) - r) - half

    e = r + half + 1
    return mask_from_sdf((cx - e, cy - e, cx + e, cy + e), sdf)


def _capsule_into(m, ax, ay, bx, by, radius):
    vx, vy = bx - ax, by - ay
    ll = vx * vx + vy * vy
    e = radius + 1
    x0 = max(m.x0, int(math.floor(min(ax, bx) - e)))
    x1 = min(m.x1, int(math.ceil(max(ax, bx) + e)))
    y0 = max(m.y0, int(math.floor(min(ay, by) - e)))
    y1 = min(m.y1, int(math.ceil(max(ay, by) + e)))
    d, w = m.data, m.w
    rin = radius - 0.5
    rin2 = rin * rin if rin > 0 else -1.0
    rout = radius + 0.5
    rout2 = rout * rout
    inv = 1.0 / ll if ll > 0 else 0.0
    for y in range(y0, y1):
        py = y + 0.5
        row = (y - m.y0) * w - m.x0
        wy = py - ay
        for x in range(x0, x1):
            wx = x + 0.5 - ax
            t = (wx * vx + wy * vy) * inv
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            qx, qy = wx - vx * t, wy - vy * t
            dd = qx * qx + qy * qy
            if dd >= rout2:
                continue
            if dd <= rin2:
                v = 1.0
            else:
                v = rout - math.sqrt(dd)
            if v > d[row + x]:
                d[row + x] = v


def capsule(ax, ay, bx, by, radius):
    """A segment with round caps: one stroke of a line drawing."""
    e = radius + 1
    m = Mask(min(ax, bx) - e, min(ay, by) - e, max(ax, bx) + e, max(ay, by) + e)
    _capsule_into(m, ax, ay, bx, by, radius)
    return m


def strokes(polylines, radius):
    """The union of round-capped strokes along polylines (lists of points)."""
    pts = [p for line in polylines for p in line]
    if not pts:
        return Mask(0, 0, 0, 0)
    e = radius + 1
    m = Mask(min(p[0] for p in pts) - e, min(p[1] for p in pts) - e,
             max(p[0] for p in pts) + e, max(p[1] for p in pts) + e)
    for line in polylines:
        if len(line) == 1:
            line = [line[0], line[0]]
        for (ax, ay), (bx, by) in zip(line, line[1:]):
            _capsule_into(m, ax, ay, bx, by, radius)
    return m


def polygon(points):
    """A filled polygon (even-odd), anti-aliased by the distance to its nearest edge."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    edges = list(zip(points, points[1:] + points[:1]))
    pre = []
    for (ax, ay), (bx, by) in edges:
        vx, vy = bx - ax, by - ay
        pre.append((ax, ay, bx, by, vx, vy, vx * vx + vy * vy))

    def sdf(px, py):
        best = 1e9
        inside = False
        for ax, ay, bx, by, vx, vy, ll in pre:
            wx, wy = px - ax, py - ay
            t = (wx * vx + wy * vy) / ll if ll > 0 else 0.0
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            qx, qy = wx - vx * t, wy - vy * t
            dd = qx * qx + qy * qy
            if dd < best:
                best = dd
            if (ay > py) != (by > py):
                xc = ax + (py - ay) * vx / vy
                if px < xc:
                    inside = not inside
        dist = math.sqrt(best)
        return -dist if inside else dist

    return mask_from_sdf((min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1), sdf)


def star_points(cx, cy, r_out, r_in, n=5, rotation=-90.0):
    pts = []
    for k in range(n * 2):
        a = math.radians(rotation + k * 180.0 / n)
        r = r_out if k % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def round_polygon(points, radius):
    """A polygon with rounded corners: the polygon shrunk by radius, then grown by it."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    inner = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        k = math.hypot(dx, dy)
        s = max(0.0, (k - radius * 1.4) / k) if k > 0 else 0.0
        inner.append((cx + dx * s, cy + dy * s))
    poly = polygon(inner)
    return poly.union(strokes([inner + inner[:1]], radius))


def arc_points(cx, cy, rx, ry, a0, a1, n=None):
    """Points on an ellipse arc; angles in degrees, counter-clockwise as seen (y up on screen)."""
    if n is None:
        n = max(4, int(abs(a1 - a0) / 12))
    pts = []
    for k in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * k / n)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


def blur_mask(m, radius):
    """A box blur (three passes approximate a Gaussian) that grows the box by 3 * radius."""
    if radius <= 0:
        return m
    g = 3 * radius
    out = Mask(m.x0 - g, m.y0 - g, m.x1 + g, m.y1 + g)
    w, h = out.w, out.h
    buf = [0.0] * (w * h)
    for j in range(m.h):
        src = j * m.w
        dst = (j + g) * w + g
        buf[dst:dst + m.w] = m.data[src:src + m.w]
    for _ in range(3):
        buf = _box_pass(buf, w, h, radius, True)
        buf = _box_pass(buf, w, h, radius, False)
    out.data = array("f", buf)
    return out


def _box_pass(buf, w, h, r, horizontal):
    out = [0.0] * (w * h)
    n = 2 * r + 1
    inv = 1.0 / n
    if horizontal:
        for j in range(h):
            base = j * w
            acc = 0.0
            for i in range(-r, r + 1):
                if 0 <= i < w:
                    acc += buf[base + i]
            for i in range(w):
                out[base + i] = acc * inv
                a, b = i - r, i + r + 1
                if 0 <= a < w:
                    acc -= buf[base + a]
                if 0 <= b < w:
                    acc += buf[base + b]
    else:
        for i in range(w):
            acc = 0.0
            for j in range(-r, r + 1):
                if 0 <= j < h:
                    acc += buf[j * w + i]
            for j in range(h):
                out[j * w + i] = acc * inv
                a, b = j - r, j + r + 1
                if 0 <= a < h:
                    acc -= buf[a * w + i]
                if 0 <= b < h:
                    acc += buf[b * w + i]
    return out


# --- Paints -------------------------------------------------------------------------------


class Solid:
    def __init__(self, color):
        self.color = color

    def row(self, y):
        return self.color

    per_row = True


class LinearY:
    """A vertical gradient through colour stops [(t, colour)] between y0 and y1."""

    per_row = True

    def __init__(self, y0, y1, stops):
        self.y0, self.y1, self.stops = y0, y1, stops

    def row(self, y):
        t = clamp01((y - self.y0) / (self.y1 - self.y0)) if self.y1 != self.y0 else 0.0
        return _stop_color(self.stops, t)


class Radial:
    per_row = False

    def __init__(self, cx, cy, r, stops, sy=1.0):
        self.cx, self.cy, self.r, self.stops, self.sy = cx, cy, r, stops, sy

    def at(self, x, y):
        t = clamp01(math.hypot(x - self.cx, (y - self.cy) / self.sy) / self.r)
        return _stop_color(self.stops, t)


class LinearX:
    per_row = False

    def __init__(self, x0, x1, stops):
        self.x0, self.x1, self.stops = x0, x1, stops

    def at(self, x, y):
        t = clamp01((x - self.x0) / (self.x1 - self.x0))
        return _stop_color(self.stops, t)


class Func:
    per_row = False

    def __init__(self, f):
        self.at = f


def _stop_color(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            k = (t - t0) / (t1 - t0) if t1 > t0 else 1.0
            return mix(c0, c1, k)
    return stops[-1][1]


# --- Canvas -------------------------------------------------------------------------------


class Canvas:
    """Premultiplied RGBA floats, rows from the top."""

    def __init__(self, w, h):
        self.w, self.h = int(w), int(h)
        self.data = array("f", [0.0]) * (self.w * self.h * 4)

    def fill(self, mask, paint, opacity=1.0):
        if isinstance(paint, tuple):
            paint = Solid(paint)
        x0, y0 = max(0, mask.x0), max(0, mask.y0)
        x1, y1 = min(self.w, mask.x1), min(self.h, mask.y1)
        if x0 >= x1 or y0 >= y1:
            return
        d, cw, mw, md = self.data, self.w, mask.w, mask.data
        per_row = paint.per_row
        for y in range(y0, y1):
            mrow = (y - mask.y0) * mw - mask.x0
            base = y * cw
            if per_row:
                r, g, b, a = paint.row(y + 0.5)
                a *= opacity
                pr, pg, pb = r * a, g * a, b * a
            for x in range(x0, x1):
                c = md[mrow + x]
                if c <= 0.0:
                    continue
                if not per_row:
                    r, g, b, a = paint.at(x + 0.5, y + 0.5)
                    a *= opacity
                    pr, pg, pb = r * a, g * a, b * a
                i = (base + x) * 4
                if c >= 1.0:
                    if a >= 1.0:
                        d[i] = pr
                        d[i + 1] = pg
                        d[i + 2] = pb
                        d[i + 3] = 1.0
                        continue
                    k = 1.0 - a
                    d[i] = pr + d[i] * k
                    d[i + 1] = pg + d[i + 1] * k
                    d[i + 2] = pb + d[i + 2] * k
                    d[i + 3] = a + d[i + 3] * k
                else:
                    ca = a * c
                    k = 1.0 - ca
                    d[i] = pr * c + d[i] * k
                    d[i + 1] = pg * c + d[i + 1] * k
                    d[i + 2] = pb * c + d[i + 2] * k
                    d[i + 3] = ca + d[i + 3] * k

    def fill_rect(self, x0, y0, x1, y1, color):
        """An opaque or translucent axis-aligned rectangle on whole pixels."""
        m = Mask(x0, y0, x1, y1, 1.0)
        self.fill(m, Solid(color))

    def draw(self, src, dx, dy, opacity=1.0):
        """Composites another canvas at an integer offset."""
        dx, dy = int(round(dx)), int(round(dy))
        x0, y0 = max(0, dx), max(0, dy)
        x1, y1 = min(self.w, dx + src.w), min(self.h, dy + src.h)
        d, s = self.data, src.data
        for y in range(y0, y1):
            sb = ((y - dy) * src.w - dx) * 4
            db = y * self.w * 4
            for x in range(x0, x1):
                j = sb + x * 4
                sa = s[j + 3] * opacity
                if sa <= 0.0:
                    continue
                i = db + x * 4
                k = 1.0 - sa
                d[i] = s[j] * opacity + d[i] * k
                d[i + 1] = s[j + 1] * opacity + d[i + 1] * k
                d[i + 2] = s[j + 2] * opacity + d[i + 2] * k
                d[i + 3] = sa + d[i + 3] * k

    def draw_transformed(self, src, m, opacity=1.0, tint=(1.0, 1.0, 1.0)):
        """Composites src through the affine map m = (a, b, c, d, tx, ty) from source pixels
        to canvas pixels (x' = a x + c y + tx, y' = b x + d y + ty), bilinear sampling."""
        a, b, c, dd, tx, ty = m
        det = a * dd - b * c
        if abs(det) < 1e-9:
            return
        ia, ib, ic, idd = dd / det, -b / det, -c / det, a / det
        corners = [(0, 0), (src.w, 0), (0, src.h), (src.w, src.h)]
        xs = [a * x + c * y + tx for x, y in corners]
        ys = [b * x + dd * y + ty for x, y in corners]
        x0, x1 = max(0, int(math.floor(min(xs)))), min(self.w, int(math.ceil(max(xs))))
        y0, y1 = max(0, int(math.floor(min(ys)))), min(self.h, int(math.ceil(max(ys))))
        d, s, sw, sh = self.data, src.data, src.w, src.h
        tr, tg, tb = tint
        for y in range(y0, y1):
            py = y + 0.5 - ty
            for x in range(x0, x1):
                px = x + 0.5 - tx
                u = ia * px + ic * py - 0.5
                v = ib * px + idd * py - 0.5
                if u < -0.5 or v < -0.5 or u > sw - 0.5 or v > sh - 0.5:
                    continue
                ui, vi = int(math.floor(u)), int(math.floor(v))
                fu, fv = u - ui, v - vi
                acc = [0.0, 0.0, 0.0, 0.0]
                for (qx, qy, wgt) in ((ui, vi, (1 - fu) * (1 - fv)), (ui + 1, vi, fu * (1 - fv)),
                                      (ui, vi + 1, (1 - fu) * fv), (ui + 1, vi + 1, fu * fv)):
                    if wgt <= 0.0 or qx < 0 or qy < 0 or qx >= sw or qy >= sh:
                        continue
                    j = (qy * sw + qx) * 4
                    acc[0] += s[j] * wgt
                    acc[1] += s[j + 1] * wgt
                    acc[2] += s[j + 2] * wgt
                    acc[3] += s[j + 3] * wgt
                sa = acc[3] * opacity
                if sa <= 0.0:
                    continue
                i = (y * self.w + x) * 4
                k = 1.0 - sa
                d[i] = acc[0] * opacity * tr + d[i] * k
                d[i + 1] = acc[1] * opacity * tg + d[i + 1] * k
                d[i + 2] = acc[2] * opacity * tb + d[i + 2] * k
                d[i + 3] = sa + d[i + 3] * k

    def crop(self, x, y, w, h):
        out = Canvas(w, h)
        for j in range(h):
            sy = y + j
            if 0 <= sy < self.h:
                for i in range(w):
                    sx = x + i
                    if 0 <= sx < self.w:
                        s = (sy * self.w + sx) * 4
                        t = (j * w + i) * 4
                        out.data[t:t + 4] = self.data[s:s + 4]
        return out

    def blit_exact(self, src, dx, dy):
        """Copies src pixels over this canvas (no blending), for atlas packing."""
        for j in range(src.h):
            sb = j * src.w * 4
            db = ((dy + j) * self.w + dx) * 4
            self.data[db:db + src.w * 4] = src.data[sb:sb + src.w * 4]

    def alpha_mask(self):
        m = Mask(0, 0, self.w, self.h)
        m.data = array("f", self.data[3::4])
        return m

    def to_rgba_bytes(self):
        out = bytearray(self.w * self.h * 4)
        d = self.data
        for i in range(0, len(d), 4):
            a = d[i + 3]
            if a <= 0.0:
                continue
            if a > 1.0:
                a = 1.0
            inv = 255.0 / a
            r = int(d[i] * inv + 0.5)
            g = int(d[i + 1] * inv + 0.5)
            b = int(d[i + 2] * inv + 0.5)
            out[i] = 255 if r > 255 else r
            out[i + 1] = 255 if g > 255 else g
            out[i + 2] = 255 if b > 255 else b
            out[i + 3] = int(a * 255.0 + 0.5)
        return bytes(out)

    def png_bytes(self, opaque=False):
        raw = self.to_rgba_bytes()
        return encode_png(self.w, self.h, raw, opaque)

    def save(self, path, opaque=False):
        with open(path, "wb") as f:
            f.write(self.png_bytes(opaque))


def encode_png(w, h, rgba, opaque=False):
    """An 8-bit RGBA (or RGB when opaque) PNG without ancillary chunks, so the bytes depend on
    the pixels alone."""
    stride = w * 4
    lines = bytearray()
    for y in range(h):
        row = rgba[y * stride:(y + 1) * stride]
        lines.append(0)
        if opaque:
            rgb = bytearray(w * 3)
            rgb[0::3] = row[0::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[2::4]
            lines += rgb
        else:
            lines += row
    color_type = 2 if opaque else 6

    def chunk(tag, body):
        c = struct.pack(">I", len(body)) + tag + body
        return c + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(lines), 9)) + chunk(b"IEND", b""))


def decode_png(data):
    """Reads back 8-bit or narrower PNGs of any colour type and filter (what this module writes,
    and what the optimisers make of it: palettes with transparency, grey, fewer bits), for checks
    and previews. Returns (w, h, rgba bytes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos = 8
    idat = []
    w = h = ctype = depth = 0
    palette = b""
    trns = b""
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if tag == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(ctype)
            if channels is None or depth > 8 or (channels > 1 and depth != 8) or interlace:
                raise ValueError("unsupported PNG (depth %d, colour type %d)" % (depth, ctype))
        elif tag == b"PLTE":
            palette = body
        elif tag == b"tRNS":
            trns = body
        elif tag == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    bits = channels * depth
    bpp = max(1, bits // 8)
    stride = (w * bits + 7) // 8
    rows = []
    prev = bytes(stride)
    p = 0
    for y in range(h):
        f = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((a + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                if i >= bpp:
                    a, c = line[i - bpp], prev[i - bpp]
                else:
                    a = c = 0
                b = prev[i]
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        prev = line
        rows.append(bytes(line))
    return w, h, _to_rgba(w, h, rows, ctype, depth, palette, trns)


def _samples(row, w, depth):
    """The row's samples, one a byte, unpacked from 1, 2 or 4 bits."""
    if depth == 8:
        return row
    per = 8 // depth
    mask = (1 << depth) - 1
    out = bytearray(len(row) * per)
    for k in range(per):
        shift = 8 - depth * (k + 1)
        out[k::per] = bytes(row).translate(bytes((b >> shift) & mask for b in range(256)))
    return bytes(out[:w])


def _to_rgba(w, h, rows, ctype, depth, palette, trns):
    out = bytearray(w * h * 4)
    # a palette index to each channel, as byte translation tables
    tables = [bytearray(256) for _ in range(4)]
    tables[3][:] = b"\xff" * 256
    for i in range(len(palette) // 3):
        for k in range(3):
            tables[k][i] = palette[i * 3 + k]
        tables[3][i] = trns[i] if i < len(trns) else 255
    tables = [bytes(t) for t in tables]
    for y, row in enumerate(rows):
        o = y * w * 4
        if ctype == 6:
            out[o:o + w * 4] = row
            continue
        if ctype == 3:
            idx = _samples(row, w, depth)
            line = bytearray(w * 4)
            for k in range(4):
                line[k::4] = idx.translate(tables[k])
            out[o:o + w * 4] = line
            continue
        if ctype in (0, 4):
            grey = _samples(row[0::2] if ctype == 4 else row, w, depth)
            scale = 255 // ((1 << depth) - 1)
            if scale != 1:
                grey = bytes(v * scale for v in grey)
            line = bytearray(w * 4)
            line[0::4] = line[1::4] = line[2::4] = grey
            if ctype == 4:
                line[3::4] = row[1::2]
            else:
                line[3::4] = b"\xff" * w
                if len(trns) >= 2:
                    key = struct.unpack(">H", trns[:2])[0]
                    for x in range(w):
                        if grey[x] == key * scale:
                            line[x * 4 + 3] = 0
            out[o:o + w * 4] = line
            continue
        line = bytearray(w * 4)
        line[0::4], line[1::4], line[2::4] = row[0::3], row[1::3], row[2::3]
        line[3::4] = b"\xff" * w
        if len(trns) >= 6:
            key = bytes(trns[1::2][:3])
            for x in range(w):
                if row[x * 3:x * 3 + 3] == key:
                    line[x * 4 + 3] = 0
        out[o:o + w * 4] = line
    return bytes(out)


def canvas_from_rgba(w, h, rgba):
    c = Canvas(w, h)
    d = c.data
    for i in range(0, w * h * 4, 4):
        a = rgba[i + 3] / 255.0
        if a <= 0:
            continue
        d[i] = rgba[i] / 255.0 * a
        d[i + 1] = rgba[i + 1] / 255.0 * a
        d[i + 2] = rgba[i + 2] / 255.0 * a
        d[i + 3] = a
    return c
