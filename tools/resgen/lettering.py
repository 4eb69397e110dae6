"""Baked lettering: a text line drawn from the stroke glyphs with a fill, an outline and a
drop shadow, as a canvas of its own or straight onto another canvas."""

import raster as R
from glyphs import layout


def text_mask(text, cap, weight=1.15, ox=0.0, oy=0.0, grow=0.0, italic=0.0):
    """The coverage of a text line whose cap height is `cap` pixels, its top-left at (ox, oy);
    `grow` widens every stroke by that many pixels (for outlines). Returns (mask, width)."""
    s = cap / 10.0
    lines, width = layout(text, weight)
    polylines = []
    for line in lines:
        polylines.append([(ox + (x + (10 - y) * italic) * s, oy + y * s) for x, y in line])
    radius = weight * s + grow
    return R.strokes(polylines, radius), width * s


def text_width(text, cap, weight=1.15):
    return layout(text, weight)[1] * cap / 10.0


def draw_text(canvas, text, cx, top, cap, fill, outline=None, outline_px=0.0, shadow=None,
              shadow_dy=0.0, weight=1.15, italic=0.0):
    """Draws a text line centred on x = cx with its cap line at y = top."""
    w = text_width(text, cap, weight) + (10 * italic * cap / 10.0)
    ox = cx - w / 2
    if shadow is not None:
        m, _ = text_mask(text, cap, weight, ox, top + shadow_dy, outline_px, italic)
        canvas.fill(m, shadow)
    if outline is not None:
        m, _ = text_mask(text, cap, weight, ox, top, outline_px, italic)
        canvas.fill(m, outline)
    m, _ = text_mask(text, cap, weight, ox, top, 0.0, italic)
    if isinstance(fill, tuple):
        canvas.fill(m, fill)
    else:
        canvas.fill(m, fill(top, top + cap))


def title_canvas(text, cap, fill, outline, outline_px, shadow=None, shadow_dy=0.0, weight=1.15,
                 italic=0.0, pad=2):
    """A canvas just big enough for the text with its outline and shadow."""
    w = text_width(text, cap, weight) + 10 * italic * cap / 10.0
    margin = outline_px + weight * cap / 10.0 + pad
    cw = int(w + 2 * margin + 0.999)
    ch = int(cap + 2 * margin + shadow_dy + 0.999)
    c = R.Canvas(cw, ch)
    draw_text(c, text, cw / 2, margin, cap, fill, outline, outline_px, shadow, shadow_dy, weight, italic)
    return c


def gradient_fill(top_color, bottom_color):
    """A fill for draw_text: a vertical gradient over the cap height."""
    return lambda y0, y1: R.LinearY(y0, y1, [(0, top_color), (1, bottom_color)])
