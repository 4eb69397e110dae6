"""The bitmap font for number labels: our stroke digits (and x + - / : . , %) in white with a
navy outline and a drop shadow, written as a BMFont text file and one page image."""

import raster as R
from glyphs import GLYPHS
from palette import INK

CHARS = "0123456789x+-/:.,%"
CAP = 44          # cap height in pixels
WEIGHT = 1.25     # stroke radius in glyph units
OUTLINE = 4.5     # outline width in pixels
SHADOW_DY = 4
PAD = 2
BASE = 56         # from the line's top to the baseline
LINE_HEIGHT = 66
TRACKING = 1.0    # extra pixels between glyphs


def _glyph_canvas(ch):
    s = CAP / 10.0
    g = GLYPHS[ch]
    radius = WEIGHT * s
    box_w = (g["w"] + 2 * WEIGHT) * s
    margin = OUTLINE + PAD
    w = int(box_w + 2 * margin + 0.999)
    # the strokes reach a radius above the cap line and below the baseline
    top = BASE - CAP - radius - margin
    h = int(CAP + 2 * (radius + margin) + SHADOW_DY + 0.999)
    c = R.Canvas(w, h)
    ox, oy = margin + radius, radius + margin
    lines = [[(ox + x * s, oy + y * s) for x, y in line] for line in g["lines"]]
    shadow = R.strokes([[(x, y + SHADOW_DY) for x, y in l] for l in lines], radius + OUTLINE)
    c.fill(shadow, (0.02, 0.02, 0.12, 0.45))
    c.fill(R.strokes(lines, radius + OUTLINE), INK)
    c.fill(R.strokes(lines, radius), R.LinearY(oy - radius, oy + CAP + radius,
                                               [(0, (1, 1, 1, 1)), (0.55, (1, 1, 1, 1)), (1, (0.86, 0.88, 1.0, 1))]))
    return c, -margin, top, box_w + TRACKING


def build(page_name="digits.png"):
    """Returns (fnt text, page canvas)."""
    glyphs = []
    for ch in CHARS:
        c, xo, yo, adv = _glyph_canvas(ch)
        glyphs.append((ch, c, xo, yo, adv))
    width = sum(g[1].w + 2 for g in glyphs) + 2
    height = max(g[1].h for g in glyphs) + 4
    page = R.Canvas(width, height)
    x = 2
    lines = []
    for ch, c, xo, yo, adv in glyphs:
        page.blit_exact(c, x, 2)
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15"
                     % (ord(ch), x, 2, c.w, c.h, round(xo), round(yo), round(adv)))
        x += c.w + 2
    space_adv = round(GLYPHS[" "]["w"] * CAP / 10.0)
    lines.append("char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=%d page=0 chnl=15" % space_adv)
    head = [
        'info face="Zelvonic Digits" size=%d bold=1 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
        'padding=0,0,0,0 spacing=2,2 outline=0' % LINE_HEIGHT,
        "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0" % (LINE_HEIGHT, BASE, width, height),
        'page id=0 file="%s"' % page_name,
        "chars count=%d" % (len(lines)),
    ]
    return "\n".join(head + lines) + "\n", page


def measure(text, scale=1.0):
    """The advance width of a number label, for previews."""
    total = 0.0
    for ch in text:
        if ch == " ":
            total += GLYPHS[" "]["w"] * CAP / 10.0
        else:
            total += (GLYPHS[ch]["w"] + 2 * WEIGHT) * CAP / 10.0 + TRACKING
    return total * scale
