"""Helpers for writing our JSON layouts: node constructors and a timeline builder."""

import json

FONT = "res/fonts/DejaVuSans.ttf"
DIGITS = "res/fonts/digits.fnt"
WHITE_IMAGE = "res/image/white.png"


def _round(v):
    if isinstance(v, float):
        r = round(v, 3)
        return int(r) if r == int(r) else r
    if isinstance(v, (list, tuple)):
        return [_round(x) for x in v]
    return v


def node(type_, name, children=None, **props):
    out = {"type": type_, "name": name}
    for k, v in props.items():
        if v is not None:
            out[k] = _round(v)
    if children:
        out["children"] = [c for c in children if c is not None]
    return out


def Node(name, pos=None, children=None, **kw):
    return node("Node", name, children, position=pos, **kw)


def Sprite(name, image, pos=None, children=None, **kw):
    return node("Sprite", name, children, image=image, position=pos, **kw)


def Button(name, normal, pos=None, children=None, pressed=None, disabled=None, zoom=0.92, **kw):
    return node("Button", name, children, normal=normal, pressed=pressed, disabled=disabled,
                zoom=zoom, position=pos, **kw)


def Digits(name, text, pos=None, scale=None, **kw):
    return node("BitmapText", name, None, text=text, fnt=DIGITS, hAlign="center", position=pos,
                scale=scale, **kw)


def Text(name, text, pos, size, font_size, color=(255, 255, 255), h="center", v="center", **kw):
    return node("Text", name, None, text=text, font=FONT, fontSize=font_size, textColor=list(color),
                hAlign=h, vAlign=v, position=pos, size=list(size), **kw)


def Field(name, placeholder, pos, size, font_size, color, max_length, **kw):
    return node("TextField", name, None, text="", placeholder=placeholder, font=FONT, fontSize=font_size,
                textColor=list(color), maxLength=max_length, position=pos, size=list(size), **kw)


def File(name, file, pos=None, children=None, **kw):
    return node("File", name, children, file=file, position=pos, **kw)


def Dim(name="mask", opacity=0, visible=None):
    """A full-screen veil made from the white picture, tinted dark."""
    return Sprite(name, WHITE_IMAGE, [0, 0], size=[1600, 2600], color=[10, 10, 34], opacity=opacity,
                  visible=visible)


class Timeline:
    def __init__(self, duration):
        self.duration = duration
        self.tracks = []
        self.animations = []
        self.events = []

    def track(self, path, prop, keys):
        """keys: (frame, value) or (frame, value, easing)."""
        out = []
        for k in keys:
            key = {"frame": k[0], "value": _round(k[1])}
            if len(k) > 2 and k[2] != "linear":
                key["easing"] = k[2]
            out.append(key)
        self.tracks.append({"node": path, "property": prop, "keys": out})
        return self

    def stepped_track(self, path, prop, keys, start, end, every):
        """A track posed only every `every` frames from start to end, each pose held until the
        next: the curve of `keys` as track() would play it, so that a looping touch of sparkle
        changes the screen at its own slower pace instead of on every frame."""
        def ease(kind, t):
            if kind == "cubicIn":
                return t ** 3
            if kind == "cubicOut":
                return 1 - (1 - t) ** 3
            if kind == "cubicInOut":
                return 4 * t ** 3 if t < 0.5 else 1 - (-2 * t + 2) ** 3 / 2
            return 0.0 if kind == "hold" else t

        def at(frame):
            before = [k for k in keys if k[0] <= frame]
            after = [k for k in keys if k[0] > frame]
            if not before:
                return keys[0][1]
            k = before[-1]
            if not after:
                return k[1]
            n = after[0]
            t = (frame - k[0]) / (n[0] - k[0])
            return k[1] + (n[1] - k[1]) * ease(k[2] if len(k) > 2 else "linear", t)

        poses = []
        for frame in range(start, end + 1, every):
            value = at(frame)
            if not poses or poses[-1][1] != value:
                poses.append((frame, value, "hold"))
        return self.track(path, prop, poses)

    def anim(self, name, start, end):
        self.animations.append({"name": name, "start": start, "end": end})
        return self

    def event(self, frame, name, path=None):
        e = {"frame": frame, "name": name}
        if path:
            e["node"] = path
        self.events.append(e)
        return self

    def to_json(self):
        out = {"duration": self.duration, "tracks": self.tracks}
        if self.animations:
            out["animations"] = self.animations
        if self.events:
            out["events"] = sorted(self.events, key=lambda e: e["frame"])
        return out


def document(root=None, timeline=None):
    doc = {"version": 1}
    if root is not None:
        doc["root"] = root
    if timeline is not None:
        doc["timeline"] = timeline.to_json()
    return doc


def dumps(doc):
    return json.dumps(doc, indent=1, ensure_ascii=False) + "\n"


def pop_in(tl, path, start, end_scale=1.0, from_scale=0.3, over=(11, 17)):
    """A scale pop: from_scale at `start`, a little overshoot, then end_scale."""
    a, b = over
    tl.track(path, "scale", [(start, from_scale, "cubicOut"), (start + a, end_scale * 1.08, "cubicInOut"),
                             (start + b, end_scale)])
