"""Writes XML property lists (our atlas and particle formats) and packs sprite sheets."""

from xml.sax.saxutils import escape

import raster as R


def _value(v, indent):
    pad = "  " * indent
    if isinstance(v, bool):
        return pad + ("<true/>" if v else "<false/>")
    if isinstance(v, int):
        return pad + "<integer>%d</integer>" % v
    if isinstance(v, float):
        text = ("%.4f" % v).rstrip("0").rstrip(".")
        if text in ("", "-0"):
            text = "0"
        return pad + "<real>%s</real>" % text
    if isinstance(v, str):
        return pad + "<string>%s</string>" % escape(v)
    if isinstance(v, dict):
        lines = [pad + "<dict>"]
        for k, item in v.items():
            lines.append(pad + "  <key>%s</key>" % escape(k))
            lines.append(_value(item, indent + 1))
        lines.append(pad + "</dict>")
        return "\n".join(lines)
    if isinstance(v, (list, tuple)):
        lines = [pad + "<array>"] + [_value(item, indent + 1) for item in v] + [pad + "</array>"]
        return "\n".join(lines)
    raise TypeError(type(v))


def dumps(root):
    """A property list document whose top level is the dict `root` (keys in the given order)."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n' + _value(root, 0) + "\n</plist>\n")


def _trim_box(c):
    """The smallest box holding every visible pixel, or None for an empty picture."""
    a = c.data
    w, h = c.w, c.h
    x0, y0, x1, y1 = w, h, -1, -1
    for y in range(h):
        row = a[(y * w) * 4 + 3:((y + 1) * w) * 4:4]
        xs = [i for i, v in enumerate(row) if v > 0.002]
        if xs:
            y0 = min(y0, y)
            y1 = y
            x0 = min(x0, xs[0])
            x1 = max(x1, xs[-1])
    if x1 < 0:
        return None
    return x0, y0, x1 + 1, y1 + 1


def pack(frames, max_width=2048, pad=2, trim=False):
    """Shelf-packs named pictures into one sheet. Returns (sheet, atlas frames dict).
    With `trim`, transparent margins are cut and kept as offset and source size."""
    items = []
    for name, c in frames:
        box = _trim_box(c) if trim else (0, 0, c.w, c.h)
        if box is None:
            box = (0, 0, 1, 1)
        x0, y0, x1, y1 = box
        items.append((name, c, box))
    order = sorted(items, key=lambda it: (-(it[2][3] - it[2][1]), it[0]))
    x = y = pad
    shelf = 0
    width = 0
    places = {}
    for name, c, (x0, y0, x1, y1) in order:
        w, h = x1 - x0, y1 - y0
        if x + w + pad > max_width:
            x = pad
            y += shelf + pad
            shelf = 0
        places[name] = (x, y)
        x += w + pad
        width = max(width, x)
        shelf = max(shelf, h)
    height = y + shelf + pad
    sheet = R.Canvas(width, height)
    meta = {}
    for name, c, (x0, y0, x1, y1) in items:
        px, py = places[name]
        w, h = x1 - x0, y1 - y0
        sheet.blit_exact(c.crop(x0, y0, w, h) if (w, h) != (c.w, c.h) else c, px, py)
        entry = {"rect": "{{%d,%d},{%d,%d}}" % (px, py, w, h)}
        if (w, h) != (c.w, c.h):
            ox = (x0 + w / 2) - c.w / 2
            oy = c.h / 2 - (y0 + h / 2)
            entry["offset"] = "{%s,%s}" % (_num(ox), _num(oy))
            entry["sourceSize"] = "{%d,%d}" % (c.w, c.h)
        meta[name] = entry
    return sheet, meta


def _num(v):
    text = ("%.1f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def atlas_plist(frames_meta, texture_name):
    ordered = {name: frames_meta[name] for name in sorted(frames_meta)}
    return dumps({"frames": ordered, "metadata": {"texture": texture_name}})
