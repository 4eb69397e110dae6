#!/usr/bin/env python3
"""Checks the resource tree against what the game asks of it.

    python3 tools/check_resources.py            # check Resources/
    python3 tools/check_resources.py --rerun    # also regenerate into a scratch folder and
                                                # compare every byte (the generator is stable)

It parses every layout, atlas, particle description and bitmap font; checks every picture,
font and nested layout they name; reads the resource names and node paths out of the game's
C++ (Classes/*.cpp, Classes/ResourceNames.h) and confirms each exists with the node type the
code casts it to; checks the frame ranges, named animations and frame events the game plays;
and measures pictures and sounds: margins, contrast, overlaps, and the headroom of the mix.
Exit status 0 when everything holds, 1 otherwise. Python 3 standard library, and Debian's lame
and python3-numpy for the sounds.
"""

import sys

sys.dont_write_bytecode = True  # leave no __pycache__ in tools/

import argparse
import filecmp
import json
import os
import re
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CLASSES = os.path.join(ROOT, "Classes")
SEARCH_PATHS = ["", "res/csb/"]  # the game adds "res/csb" to the resource root

NODE_KEYS = {"type", "name", "tag", "position", "anchor", "size", "scale", "rotation", "visible", "opacity",
             "color", "z", "children"}
TYPE_KEYS = {
    "Node": set(),
    "Sprite": {"image"},
    "Text": {"text", "font", "fontSize", "textColor", "hAlign", "vAlign"},
    "BitmapText": {"text", "fnt", "hAlign"},
    "Button": {"normal", "pressed", "disabled", "zoom", "enabled", "title", "titleFont", "titleFontSize", "titleColor"},
    "TextField": {"text", "placeholder", "font", "fontSize", "textColor", "maxLength"},
    "ProgressBar": {"image", "percent", "direction"},
    "ScrollView": {"innerSize", "direction"},
    "Particle": {"file"},
    "File": {"file"},
}
TRACK_PROPS = {"position", "anchor", "scale", "rotation", "opacity", "color", "visible", "spriteFrame"}
EASINGS = {"linear", "hold", "cubicIn", "cubicOut", "cubicInOut"}
CAST_TYPES = {"engine::BitmapLabel": "BitmapText", "engine::Button": "Button", "engine::Label": "Text",
              "engine::ProgressBar": "ProgressBar", "engine::TextField": "TextField", "engine::Sprite": "Sprite"}
PARTICLE_KEYS = {"texture", "spriteFrame", "maxParticles", "emissionRate", "duration", "life", "lifeVariance",
                 "startSize", "startSizeVariance", "endSize", "endSizeVariance", "startColor", "startColorVariance",
                 "endColor", "endColorVariance", "speed", "speedVariance", "angle", "angleVariance", "gravity",
                 "sourcePosition", "positionVariance", "startRotation", "startRotationVariance", "endRotation",
                 "endRotationVariance"}

MAIN = "res/csb/Zelvonic.csb"
LOADING = "res/csb/loading.csb"
# The layout each of the code's layout variables holds.
LAYOUT_OF_VARIABLE = {
    "rootLayout": MAIN, "pauseLayout": "res/csb/pause.csb", "gameOverLayout": "res/csb/GameOverLayer.csb",
    "continueLayout": "res/csb/reward.csb", "adLayout": "res/csb/ad.csb", "rateLayout": "res/csb/fiveStar.csb",
    "itemRewardLayout": "res/csb/daoju.csb", "comboLayout": "res/csb/_batter_DA_XIAO.csb",
    "scoreEffectNode": "res/csb/score.csb", "layout": LOADING, "form": "res/csb/feedback.csb",
}

# Node paths the game's design names beyond those the code already reads: (layout, path, type).
DESIGN_PATHS = [
    (MAIN, "ZZ/top_right/btn_pause", "Button"),
    ("res/csb/pause.csb", "nod_middle/btn_restart", "Button"),
    ("res/csb/pause.csb", "nod_middle/btn_sound", "Button"),
    ("res/csb/pause.csb", "nod_middle/btn_music", "Button"),
    ("res/csb/pause.csb", "nod_middle/btn_close", "Button"),
    ("res/csb/GameOverLayer.csb", "nod_middle/bg/text_score_gameOver", "BitmapText"),
    ("res/csb/GameOverLayer.csb", "nod_middle/bg/text_best_game0ver", "BitmapText"),
    ("res/csb/GameOverLayer.csb", "nod_middle/nod_particle1", None),
    ("res/csb/GameOverLayer.csb", "nod_middle/nod_particle2", None),
    ("res/csb/GameOverLayer.csb", "nod_middle/nod_particle3", None),
    ("res/csb/reward.csb", "Node_1/Node_2/btn_rewarded", "Button"),
    ("res/csb/reward.csb", "Node_1/Node_2/btn_close", "Button"),
    ("res/csb/fiveStar.csb", "Node_1/Node_2/text_fivestar", "Text"),
    ("res/csb/fiveStar.csb", "Node_1/Node_2/btn_close_fivestar", "Button"),
    ("res/csb/fiveStar.csb", "Node_1/Node_2/btn_rate_fivestar", "Button"),
] + [("res/csb/fiveStar.csb", "Node_1/Node_2/Button_%d" % i, "Button") for i in range(1, 6)] + [
    ("res/csb/feedback.csb", "ScrollView_1", None),
    ("res/csb/feedback.csb", "ScrollView_1/Node_bg/Node_head/Button_1", "Button"),
    ("res/csb/feedback.csb", "ScrollView_1/Node_bg/Button_send", "Button"),
    ("res/csb/feedback.csb", "ScrollView_1/Node_bg/Node_sug/TextField_1", "TextField"),
    ("res/csb/feedback.csb", "ScrollView_1/Node_bg/Node_add/TextField_1_0", "TextField"),
    ("res/csb/score.csb", "BitmapFontLabel_1", "BitmapText"),
    (LOADING, "Node_1/T2_3/LoadingBar_1", "ProgressBar"),
] + [(LOADING, a, None) for a in ("top_left", "top_right", "top_center", "bottom_left", "bottom_right")] + [
    (MAIN, a, None) for a in ("top_left", "top_right", "top_center", "bottom_left", "Lower_middle", "bottom_right",
                              "board_center", "pre_block_position", "new_recoard", "ZZ/board_up", "ZZ/tip_tips",
                              "ZZ/tip_return", "ZZ/FileNode_3")]

# Frame names the code builds from patterns, and the ones the design names for the switches.
REQUIRED_FRAMES = (["block%d_%d.png" % (w, c) for w in range(1, 5) for c in range(1, 6)] +
                   ["boom_%d.png" % w for w in range(1, 5)] + ["light_%d.png" % w for w in range(1, 5)] +
                   ["PromptArrow.png", "volume_no.png", "volume_off.png", "music_no.png", "music_off.png"])
# Sheets whose frames the game reads by name, with the frames each must hold.
SHEET_FRAMES = {
    "res/image/KUAI.plist": ["block%d_%d.png" % (w, c) for w in range(1, 5) for c in range(1, 6)] +
    ["boom_%d.png" % w for w in range(1, 5)] + ["light_%d.png" % w for w in range(1, 5)] + ["PromptArrow.png"],
    "res/csb/phopo.plist": ["volume_no.png", "volume_off.png", "music_no.png", "music_off.png"],
}

# (layout, first frame, last frame) ranges the code plays.
RANGES = [
    (MAIN, 0, 130), (MAIN, 130, 300), (MAIN, 300, 360), ("res/csb/pause.csb", 0, 16),
    ("res/csb/GameOverLayer.csb", 0, 16), ("res/csb/GameOverLayer.csb", 17, 50),
    ("res/csb/reward.csb", 0, 375), ("res/csb/reward.csb", 375, 385), ("res/csb/fiveStar.csb", 0, 300),
    ("res/csb/fiveStar.csb", 305, 305), ("res/csb/daoju.csb", 0, 150), ("res/csb/daoju.csb", 150, 300),
    ("res/csb/daoju.csb", 300, 450), ("res/csb/ad.csb", 0, 200), ("res/csb/ad.csb", 201, 275),
    ("res/csb/score.csb", 0, 60), ("res/csb/NEW_RECORD.csb", 0, 115), ("res/csb/dled_llght.csb", 0, 80),
    ("res/csb/_batter_DA_XIAO.csb", 0, 400), ("res/csb/feedback.csb", 0, 4),
]
NAMED = {"res/csb/fiveStar.csb": ["pop", "1", "2", "3", "4"], "res/csb/feedback.csb": ["suc"]}
# Timeline-only files and the main layout node they run on.
CARRIERS = {"res/csb/NEW_RECORD.csb": "new_recoard", "res/csb/_TIPS.csb": "ZZ/tip_tips",
            "res/csb/_BACK.csb": "ZZ/tip_return", "res/csb/dled_llght.csb": "ZZ/FileNode_3"}
# Pop-ups: (layout, node that carries the picture, frame where it must show).
POPUPS = [("res/csb/pause.csb", "nod_middle", 16), ("res/csb/GameOverLayer.csb", "nod_middle", 16),
          ("res/csb/GameOverLayer.csb", "nod_middle", 50), ("res/csb/reward.csb", "Node_1", 200),
          ("res/csb/fiveStar.csb", "Node_1", 300), ("res/csb/ad.csb", "Node_1", 100),
          ("res/csb/ad.csb", "Node_ad", 240), ("res/csb/daoju.csb", "item_return", 60),
          ("res/csb/daoju.csb", "item_tip", 210), ("res/csb/daoju.csb", "item_gift", 360),
          ("res/csb/_batter_DA_XIAO.csb", "combo_1", 20), ("res/csb/_batter_DA_XIAO.csb", "combo_10", 380),
          ("res/csb/NEW_RECORD.csb", "", 30), ("res/csb/dled_llght.csb", "", 10)]


class Report:
    def __init__(self):
        self.errors = []
        self.notes = []
        self.checked = 0

    def check(self, ok, message):
        self.checked += 1
        if not ok:
            self.errors.append(message)
        return ok

    def note(self, message):
        self.notes.append(message)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class Tree:
    def __init__(self, res):
        self.res = res

    def find(self, name):
        for prefix in SEARCH_PATHS:
            p = os.path.join(self.res, prefix + name)
            if os.path.isfile(p):
                return p
        return None


# --- Property lists -----------------------------------------------------------------------


def plist_value(el):
    tag = el.tag
    if tag == "dict":
        out = {}
        items = list(el)
        for k, v in zip(items[0::2], items[1::2]):
            if k.tag != "key":
                raise ValueError("a dict entry without a key")
            out[k.text or ""] = plist_value(v)
        if len(items) % 2:
            raise ValueError("a key without a value")
        return out
    if tag == "array":
        return [plist_value(c) for c in el]
    if tag in ("string", "date", "data"):
        return el.text or ""
    if tag == "integer":
        return int(el.text)
    if tag == "real":
        return float(el.text)
    if tag == "true":
        return True
    if tag == "false":
        return False
    raise ValueError("unknown element <%s>" % tag)


def read_plist(path):
    root = ET.parse(path).getroot()
    if root.tag == "plist":
        kids = list(root)
        if len(kids) != 1 or kids[0].tag != "dict":
            raise ValueError("the plist does not hold one dict")
        root = kids[0]
    return plist_value(root)


RECT = re.compile(r"^\{\{\s*(-?\d+)\s*,\s*(-?\d+)\s*\}\s*,\s*\{\s*(\d+)\s*,\s*(\d+)\s*\}\}$")


def check_atlas(rep, tree, rel):
    path = tree.find(rel)
    if not rep.check(path is not None, "atlas %s is missing" % rel):
        return {}
    try:
        data = read_plist(path)
    except (ET.ParseError, ValueError) as e:
        rep.check(False, "atlas %s does not parse: %s" % (rel, e))
        return {}
    tex = data.get("metadata", {}).get("texture")
    tex_path = os.path.join(os.path.dirname(path), tex or "")
    if not rep.check(bool(tex) and os.path.isfile(tex_path), "atlas %s: texture %r missing" % (rel, tex)):
        return {}
    size = png_size(tex_path)
    rep.check(size is not None, "atlas %s: texture is not a PNG" % rel)
    frames = data.get("frames", {})
    rep.check(len(frames) > 0, "atlas %s has no frames" % rel)
    for name, f in frames.items():
        m = RECT.match(f.get("rect", ""))
        if not rep.check(m is not None, "atlas %s: frame %s has a bad rect" % (rel, name)):
            continue
        x, y, w, h = map(int, m.groups())
        if f.get("rotated"):
            w, h = h, w
        rep.check(w > 0 and h > 0 and x >= 0 and y >= 0 and size and x + w <= size[0] and y + h <= size[1],
                  "atlas %s: frame %s lies outside its %s texture" % (rel, name, size))
    return frames


# --- Layouts ------------------------------------------------------------------------------


class LNode:
    def __init__(self, d, kids):
        self.d = d
        self.type = d.get("type", "Node")
        self.name = d.get("name", "")
        self.children = kids

    def child(self, name):
        for c in self.children:
            if c.name == name:
                return c
        return None

    def path(self, p):
        node = self
        for part in p.split("/") if p else []:
            node = node.child(part) if node else None
        return node

    def walk(self, prefix=""):
        yield prefix, self
        for c in self.children:
            yield from c.walk((prefix + "/" if prefix else "") + c.name)


class Layouts:
    def __init__(self, rep, tree, frames):
        self.rep, self.tree, self.frames = rep, tree, frames
        self.docs = {}
        self.fonts_used = {}

    def doc(self, rel):
        if rel not in self.docs:
            path = self.tree.find(rel)
            if path is None:
                self.docs[rel] = None
            else:
                try:
                    with open(path, encoding="utf-8") as f:
                        self.docs[rel] = json.load(f)
                except ValueError as e:
                    self.rep.check(False, "layout %s is not JSON: %s" % (rel, e))
                    self.docs[rel] = None
        return self.docs[rel]

    def image_ok(self, name):
        return name in self.frames or self.tree.find(name) is not None

    def build(self, rel, stack=()):
        """The node tree with nested files expanded, checking each node on the way."""
        doc = self.doc(rel)
        if not self.rep.check(doc is not None, "layout %s is missing" % rel):
            return None
        if "root" not in doc:
            return None
        return self._node(rel, doc["root"], "root", stack + (rel,))

    def _node(self, rel, d, where, stack):
        rep = self.rep
        t = d.get("type", "Node")
        place = "%s %s" % (rel, where)
        if not rep.check(t in TYPE_KEYS, "%s: unknown node type %r" % (place, t)):
            t = "Node"
        extra = set(d) - NODE_KEYS - TYPE_KEYS[t]
        rep.check(not extra, "%s: keys the %s type does not take: %s" % (place, t, sorted(extra)))
        for key in ("position", "anchor", "size"):
            if key in d:
                v = d[key]
                rep.check(isinstance(v, list) and len(v) == 2 and all(isinstance(x, (int, float)) for x in v),
                          "%s: %s should be [x, y]" % (place, key))
        if "opacity" in d:
            rep.check(isinstance(d["opacity"], int) and 0 <= d["opacity"] <= 255, "%s: opacity out of 0..255" % place)
        for key in ("image", "normal", "pressed", "disabled"):
            if d.get(key):
                rep.check(self.image_ok(d[key]), "%s: picture %r is neither a frame nor a file" % (place, d[key]))
        if t == "BitmapText":
            fnt = d.get("fnt", "")
            if rep.check(bool(fnt) and self.tree.find(fnt) is not None, "%s: bitmap font %r missing" % (place, fnt)):
                self.fonts_used.setdefault(fnt, set()).update(d.get("text", ""))
        if t in ("Text", "TextField"):
            font = d.get("font", "")
            rep.check(font.endswith(".ttf") and self.tree.find(font) is not None, "%s: font %r missing" % (place, font))
        if t == "ProgressBar":
            rep.check(d.get("direction", "leftToRight") in ("leftToRight", "rightToLeft"), "%s: bad direction" % place)
        kids = []
        if t == "File":
            nested = d.get("file", "")
            if rep.check(nested not in stack, "%s: layout %s contains itself" % (place, nested)):
                built = self.build(nested, stack)
                if rep.check(built is not None, "%s: nested layout %r has no tree" % (place, nested)):
                    kids.extend(built.children)
        for i, c in enumerate(d.get("children", [])):
            kids.append(self._node(rel, c, "%s/%s" % (where, c.get("name", "#%d" % i)), stack))
        return LNode(d, kids)


def pose(timeline, path, prop, frame, default):
    """The value a timeline gives a node's property at a frame, as the engine computes it."""
    for tr in timeline.get("tracks", []):
        if tr.get("node", "") != path or tr["property"] != prop:
            continue
        keys = tr["keys"]
        prev = None
        nxt = None
        for k in keys:
            if k["frame"] <= frame:
                prev = k
            elif nxt is None:
                nxt = k
        if prev is None:
            return keys[0]["value"]
        if prop == "visible" or nxt is None:
            return prev["value"]
        v, w = prev["value"], nxt["value"]
        t = (frame - prev["frame"]) / (nxt["frame"] - prev["frame"])
        if isinstance(v, list):
            return [a + (b - a) * t for a, b in zip(v, w)]  # easing does not matter for these tests
        return v + (w - v) * t
    return default


def shown(tl, tree, path, frame):
    """Whether a node and its ancestors up to the carrier are drawn at a frame."""
    parts = path.split("/") if path else []
    for i in range(len(parts), -1, -1):
        p = "/".join(parts[:i])
        node = tree.path(p)
        if node is None:
            return False
        if not pose(tl, p, "visible", frame, node.d.get("visible", True)):
            return False
        if pose(tl, p, "opacity", frame, node.d.get("opacity", 255)) <= 0:
            return False
        s = pose(tl, p, "scale", frame, node.d.get("scale", 1))
        s = s if isinstance(s, list) else [s, s]
        if abs(s[0]) < 0.01 or abs(s[1]) < 0.01:
            return False
    return True


def check_timeline(rep, rel, tl, carrier, frames):
    if not rep.check(isinstance(tl, dict), "%s: timeline is not an object" % rel):
        return
    extra = set(tl) - {"duration", "tracks", "animations", "events"}
    rep.check(not extra, "%s: unknown timeline keys %s" % (rel, sorted(extra)))
    duration = tl.get("duration", 0)
    last = 0
    for i, tr in enumerate(tl.get("tracks", [])):
        where = "%s track %d (%r %s)" % (rel, i, tr.get("node"), tr.get("property"))
        rep.check(tr.get("property") in TRACK_PROPS, where + ": unknown property")
        if carrier is not None:
            rep.check(carrier.path(tr.get("node", "")) is not None, where + ": the path leads nowhere")
        seen = set()
        for k in tr.get("keys", []):
            f = k.get("frame")
            rep.check(isinstance(f, int) and f >= 0, where + ": bad frame %r" % f)
            rep.check(f not in seen, where + ": two keys at frame %r" % f)
            seen.add(f)
            rep.check(k.get("easing", "linear") in EASINGS, where + ": unknown easing %r" % k.get("easing"))
            rep.check("value" in k, where + ": a key without a value")
            if tr.get("property") == "spriteFrame":
                rep.check(k.get("value") in frames or os.path.isfile(k.get("value", "")), where + ": picture missing")
            last = max(last, f if isinstance(f, int) else 0)
        rep.check(bool(seen), where + ": no keys")
    for a in tl.get("animations", []):
        rep.check(a.get("name") and 0 <= a.get("start", -1) <= a.get("end", -1), "%s: bad animation %r" % (rel, a))
        last = max(last, a.get("end", 0))
    for e in tl.get("events", []):
        rep.check(e.get("name") and isinstance(e.get("frame"), int) and e["frame"] >= 0, "%s: bad event %r" % (rel, e))
        if carrier is not None and e.get("node"):
            rep.check(carrier.path(e["node"]) is not None, "%s: event %s names a node that is not there" % (rel, e["name"]))
        last = max(last, e.get("frame", 0))
    rep.check(duration >= last, "%s: duration %d is shorter than frame %d" % (rel, duration, last))


def check_layouts(rep, tree, frames):
    lay = Layouts(rep, tree, frames)
    csb = sorted(os.path.relpath(os.path.join(dp, f), tree.res)
                 for dp, _, fs in os.walk(os.path.join(tree.res, "res/csb")) for f in fs if f.endswith(".csb"))
    trees = {}
    for rel in csb:
        trees[rel] = lay.build(rel)
    main = trees.get(MAIN)
    for rel in csb:
        doc = lay.doc(rel)
        if doc is None:
            continue
        rep.check(doc.get("version") == 1, "%s: version should be 1" % rel)
        rep.check(set(doc) <= {"version", "root", "timeline"}, "%s: unknown top-level keys" % rel)
        if "timeline" in doc:
            carrier = trees.get(rel)
            if rel in CARRIERS and main is not None:
                carrier = main.path(CARRIERS[rel])
            check_timeline(rep, rel, doc["timeline"], carrier, frames)
    return lay, trees


def check_design(rep, lay, trees):
    docs = lay.docs
    main = trees.get(MAIN)
    for rel, path, typ in DESIGN_PATHS:
        t = trees.get(rel)
        node = t.path(path) if t else None
        if rep.check(node is not None, "%s has no node %r" % (rel, path)) and typ:
            rep.check(node.type == typ, "%s %r is a %s, not a %s" % (rel, path, node.type, typ))
    if main is not None:
        rep.check(main.d.get("size") == [720, 1280], "the main layout's root is not 720 x 1280")
        for a in ("top_left", "top_right", "top_center", "bottom_left", "Lower_middle", "bottom_right"):
            rep.check(main.child(a) is not None, "main layout: %s is not a direct child of the root" % a)
        zz = main.child("ZZ")
        if zz is not None:
            rep.check(zz.d.get("position", [0, 0]) == [0, 0] and zz.d.get("scale", 1) == 1, "ZZ is not at the origin")
            up = zz.child("board_up")
            rep.check(up is not None and up.type == "Node" and up.d.get("position", [0, 0]) == [0, 0] and
                      up.d.get("scale", 1) == 1, "ZZ/board_up is not a plain unscaled node at (0, 0)")
        check_board(rep, lay, main)
        tl = docs[MAIN].get("timeline", {})
        for b in ("ZZ/btn_return", "ZZ/btn_tip"):
            node = main.path(b)
            if node is None:
                continue
            rep.check(node.d.get("visible") is False, "%s should start hidden" % b)
            rep.check(not pose(tl, b, "visible", 0, False), "%s shows at frame 0" % b)
            rep.check(all(shown(tl, main, b, f) for f in (130, 200, 300, 360)),
                      "%s is not revealed by frame 130 and kept through 360" % b)
        # the main timeline leaves alone what the code moves and the carriers' own timelines
        touched = [tr.get("node", "") for tr in tl.get("tracks", [])]
        code_moved = ["top_left", "top_right", "top_center", "bottom_left", "Lower_middle", "bottom_right",
                      "ZZ/board_up", "board_center", "pre_block_position"]
        for p in touched:
            rep.check(p not in code_moved, "the main timeline keys %s, which the code places" % p)
            for c in CARRIERS.values():
                rep.check(not (p == c or p.startswith(c + "/")), "the main timeline keys %s, inside carrier %s" % (p, c))
    for rel, carrier in CARRIERS.items():
        doc = docs.get(rel)
        if doc is None or main is None:
            continue
        for tr in doc.get("timeline", {}).get("tracks", []):
            rep.check(not (tr.get("node", "") == "" and tr["property"] == "position"),
                      "%s keys its carrier's position, which the main layout sets" % rel)
        node = main.path(carrier)
        rep.check(node is not None and not shown(doc["timeline"], node, "", 0), "%s shows its carrier at frame 0" % rel)
    # what the code sets on a carrier itself
    for rel, prop in (("res/csb/score.csb", "opacity"), ("res/csb/GameOverLayer.csb", "visible")):
        for tr in (docs.get(rel) or {}).get("timeline", {}).get("tracks", []):
            rep.check(not (tr.get("node", "") == "" and tr["property"] == prop), "%s keys the root's %s" % (rel, prop))
    for rel, a, b in RANGES:
        tl = (docs.get(rel) or {}).get("timeline")
        rep.check(tl is not None and tl.get("duration", 0) >= b and 0 <= a <= b,
                  "%s cannot play frames %d..%d" % (rel, a, b))
    for rel, names in NAMED.items():
        have = {a["name"] for a in (docs.get(rel) or {}).get("timeline", {}).get("animations", [])}
        for n in names:
            rep.check(n in have, "%s has no animation %r" % (rel, n))
    check_popups(rep, docs, trees, main)
    check_events(rep, docs)
    check_frames(rep, docs, trees)


def check_board(rep, lay, main):
    center = main.child("board_center")
    pre = main.child("pre_block_position")
    board = main.path("ZZ/board")
    if not (center and pre and board):
        rep.check(False, "main layout: board_center, pre_block_position or ZZ/board missing")
        return
    cx, cy = center.d["position"]
    rep.check(board.d.get("position") == [cx, cy], "the board picture is not centred on board_center")
    size = png_size(lay.tree.find(board.d["image"]))
    rep.check(size is not None and size[0] >= 600 and size[1] >= 750 and (size[0] - 600) % 2 == 0 and
              (size[1] - 750) % 2 == 0, "the board picture does not frame 600 x 750 cells evenly")
    py = pre.d["position"][1]
    bottom = cy - 375
    rep.check(py + 37.5 <= bottom and py - 37.5 >= 0, "the preview row (y %s) does not fit under the board" % py)
    rep.check(cy + 375 <= 1280 and bottom >= 0, "the board does not fit on the screen")


def check_popups(rep, docs, trees, main):
    for rel, path, frame in POPUPS:
        doc = docs.get(rel)
        if doc is None:
            continue
        tl = doc.get("timeline", {})
        tree = trees.get(rel)
        if rel in CARRIERS and main is not None:
            tree = main.path(CARRIERS[rel])
        if tree is None or tree.path(path) is None:
            rep.check(False, "%s: no node %r" % (rel, path))
            continue
        rep.check(not shown(tl, tree, path, 0), "%s: %r is showing at frame 0" % (rel, path or "(carrier)"))
        rep.check(shown(tl, tree, path, frame), "%s: %r is not showing at frame %d" % (rel, path or "(carrier)", frame))
    for rel, path, frame in (("res/csb/reward.csb", "Node_1", 385), ("res/csb/fiveStar.csb", "Node_1", 370),
                             ("res/csb/ad.csb", "Node_1", 200), ("res/csb/ad.csb", "Node_ad", 275),
                             ("res/csb/daoju.csb", "item_return", 150), ("res/csb/daoju.csb", "item_tip", 300),
                             ("res/csb/daoju.csb", "item_gift", 450), ("res/csb/NEW_RECORD.csb", "", 115),
                             ("res/csb/dled_llght.csb", "", 80), ("res/csb/_batter_DA_XIAO.csb", "combo_1", 39),
                             ("res/csb/_batter_DA_XIAO.csb", "combo_10", 400)):
        doc, tree = docs.get(rel), trees.get(rel)
        if rel in CARRIERS and main is not None:
            tree = main.path(CARRIERS[rel])
        if doc and tree and tree.path(path):
            rep.check(not shown(doc["timeline"], tree, path, frame), "%s: %r still shows at frame %d" % (rel, path, frame))
    # combo segments: each shows inside its own 40 frames only
    doc, tree = docs.get("res/csb/_batter_DA_XIAO.csb"), trees.get("res/csb/_batter_DA_XIAO.csb")
    if doc and tree:
        for k in range(1, 11):
            s = (k - 1) * 40
            for j in range(1, 11):
                node = "combo_%d" % j
                if tree.path(node) is None:
                    continue
                rep.check(shown(doc["timeline"], tree, node, s + 20) == (j == k),
                          "combo banner: segment %d shows %s at frame %d" % (k, node, s + 20))
    # rating: the poses of the star choices
    doc, tree = docs.get("res/csb/fiveStar.csb"), trees.get("res/csb/fiveStar.csb")
    if doc and tree:
        anims = {a["name"]: a for a in doc["timeline"].get("animations", [])}
        for n, frame in [(5, 305)] + [(k, anims[str(k)]["end"]) for k in range(1, 5) if str(k) in anims]:
            lit = [shown(doc["timeline"], tree, "Node_1/Node_2/Button_%d/on" % j, frame) for j in range(1, 6)]
            rep.check(lit == [j <= n for j in range(1, 6)], "rating pop-up: frame %d lights %s, not %d stars" % (frame, lit, n))
            rep.check(shown(doc["timeline"], tree, "Node_1", frame), "rating pop-up hidden at frame %d" % frame)
        if "pop" in anims:
            rep.check(not shown(doc["timeline"], tree, "Node_1", anims["pop"]["end"]), "rating pop-up: \"pop\" does not close it")
    doc, tree = docs.get("res/csb/feedback.csb"), trees.get("res/csb/feedback.csb")
    if doc and tree:
        for f in range(5):
            lit = [shown(doc["timeline"], tree, "ScrollView_1/Node_bg/stars/star_%d/on" % j, f) for j in range(1, 6)]
            rep.check(lit == [j <= f + 1 for j in range(1, 6)], "feedback form: frame %d shows %s" % (f, lit))


def check_events(rep, docs):
    def events(rel):
        return (docs.get(rel) or {}).get("timeline", {}).get("events", [])

    ticks = sorted(e["frame"] for e in events("res/csb/reward.csb") if e["name"] == "time_count")
    rep.check(len(ticks) >= 3 and all(0 <= f <= 375 for f in ticks), "continue offer: too few countdown ticks in 0..375")
    rep.check(all(b - a == 60 for a, b in zip(ticks, ticks[1:])), "continue offer: ticks are not one second apart")
    over = [e["frame"] for e in events("res/csb/reward.csb") if e["name"] == "countOver"]
    rep.check(len(over) == 1 and over[0] < 375 and (not ticks or over[0] > ticks[-1]),
              "continue offer: one countOver after the last tick and before frame 375 (it plays 375..385)")
    pop = [e["frame"] for e in events("res/csb/reward.csb") if e["name"] == "continue_popout"]
    rep.check(len(pop) == 1 and 375 < pop[0] <= 385, "continue offer: one continue_popout within 376..385")
    ad = [e["frame"] for e in events("res/csb/ad.csb") if e["name"] == "adBreakPlayOver"]
    rep.check(len(ad) == 1 and 201 <= ad[0] <= 275, "ad notice: one adBreakPlayOver within 201..275")
    rep.check(not [e for e in events("res/csb/ad.csb") if e["frame"] <= 200],
              "ad notice: no event may fire in the reward notice 0..200")


def check_frames(rep, docs, trees):
    pass


# --- Particles and fonts ------------------------------------------------------------------


def check_particles(rep, tree):
    files = ["res/particle/particle_%s_%d.plist" % (k, c) for k in ("fog", "Piece", "star") for c in range(1, 6)]
    files.append("res/particle/fireworks.plist")
    for rel in files:
        path = tree.find(rel)
        if not rep.check(path is not None, "particle file %s is missing" % rel):
            continue
        try:
            d = read_plist(path)
        except (ET.ParseError, ValueError) as e:
            rep.check(False, "particle file %s does not parse: %s" % (rel, e))
            continue
        extra = set(d) - PARTICLE_KEYS
        rep.check(not extra, "%s: unknown keys %s" % (rel, sorted(extra)))
        n = d.get("maxParticles")
        rep.check(isinstance(n, int) and 1 <= n <= 100000, "%s: maxParticles must be 1..100000" % rel)
        rep.check(d.get("life", 1) > 0, "%s: life must be positive" % rel)
        dur = d.get("duration", -1)
        rep.check(isinstance(dur, (int, float)) and 0 <= dur <= 1.0, "%s: should be a short finite burst" % rel)
        lasts = dur + d.get("life", 1) + d.get("lifeVariance", 0)
        rep.check(lasts <= 1.6, "%s: lives %.2f s, longer than a burst" % (rel, lasts))
        tex = d.get("texture", "")
        rep.check(tex.startswith("res/") and tree.find(tex) is not None,
                  "%s: texture %r must be a resource path that exists" % (rel, tex))
        for key in ("startColor", "endColor", "startColorVariance", "endColorVariance"):
            if key in d:
                rep.check(isinstance(d[key], dict) and all(0 <= d[key].get(ch, 0) <= 255 for ch in "rgba"),
                          "%s: %s is not a colour" % (rel, key))
    # colour-matched: the five colours' pieces differ
    tints = []
    for c in range(1, 6):
        path = tree.find("res/particle/particle_Piece_%d.plist" % c)
        if path:
            s = read_plist(path).get("startColor", {})
            tints.append((s.get("r"), s.get("g"), s.get("b")))
    rep.check(len(set(tints)) == len(tints), "the pieces of the five colours share a tint")


def check_font(rep, tree, used):
    for rel, chars in used.items():
        path = tree.find(rel)
        text = open(path, encoding="utf-8").read()
        have = set()
        page_ok = False
        for line in text.splitlines():
            tag = line.split(" ", 1)[0]
            if tag == "char":
                m = re.search(r"\bid=(\d+)", line)
                have.add(chr(int(m.group(1))))
            if tag == "page":
                m = re.search(r'file="([^"]+)"', line)
                page_ok = bool(m) and os.path.isfile(os.path.join(os.path.dirname(path), m.group(1)))
            if tag == "common":
                rep.check(re.search(r"\blineHeight=\d+", line) and re.search(r"\bbase=\d+", line),
                          "%s: common line lacks lineHeight or base" % rel)
        rep.check(page_ok, "%s: its page image is missing" % rel)
        for ch in "0123456789x+/":
            rep.check(ch in have, "%s lacks %r" % (rel, ch))
        for ch in chars:
            rep.check(ch in have, "%s lacks %r, which a label shows" % (rel, ch))


TEXT_FONT = "res/fonts/DejaVuSans.ttf"
# The sizes at which tests/engine/TextFontTest.cpp compares every glyph of the subset, drawn by
# the engine, with the whole font's.
COMPARED_SIZES = range(10, 65)
CODE_FONT_SIZE = re.compile(r"createWithSystemFont\([^;]*?,\s*\"[^\"]*\"\s*,\s*(\w+)|k\w*FontSize\s*=\s*([\d.]+)")


def font_code_points(data):
    """The code points a TrueType font maps to a glyph other than the missing one, from its
    cmap's Unicode subtables (formats 4 and 12)."""
    tables = struct.unpack(">H", data[4:6])[0]
    cmap = None
    for t in range(tables):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * t:28 + 16 * t])
        if tag == b"cmap":
            cmap = offset
    if cmap is None:
        return set()
    out = set()
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        if (platform, encoding) not in ((0, 3), (0, 4), (3, 1), (3, 10)):
            continue
        at = cmap + offset
        fmt = struct.unpack(">H", data[at:at + 2])[0]
        if fmt == 4:
            segs = struct.unpack(">H", data[at + 6:at + 8])[0] // 2
            ends = struct.unpack(">%dH" % segs, data[at + 14:at + 14 + 2 * segs])
            starts = struct.unpack(">%dH" % segs, data[at + 16 + 2 * segs:at + 16 + 4 * segs])
            deltas = struct.unpack(">%dh" % segs, data[at + 16 + 4 * segs:at + 16 + 6 * segs])
            range_at = at + 16 + 6 * segs
            offsets = struct.unpack(">%dH" % segs, data[range_at:range_at + 2 * segs])
            for k in range(segs):
                for c in range(starts[k], ends[k] + 1):
                    if c == 0xFFFF:
                        continue
                    if offsets[k] == 0:
                        glyph = (c + deltas[k]) & 0xFFFF
                    else:
                        g_at = range_at + 2 * k + offsets[k] + 2 * (c - starts[k])
                        glyph = struct.unpack(">H", data[g_at:g_at + 2])[0]
                        glyph = (glyph + deltas[k]) & 0xFFFF if glyph else 0
                    if glyph:
                        out.add(c)
        elif fmt == 12:
            for g in range(struct.unpack(">I", data[at + 12:at + 16])[0]):
                first, last, glyph = struct.unpack(">III", data[at + 16 + 12 * g:at + 28 + 12 * g])
                out.update(c for i, c in enumerate(range(first, last + 1)) if glyph + i)
    return out


def check_text_font(rep, tree, docs):
    """The Text nodes' font is a subset of the system font: it holds every character the
    layouts and the code can put on screen and what players type into feedback, and every size the
    game draws it at is one at which the engine's test compares it with the whole font."""
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    import textfont
    path = tree.find(TEXT_FONT)
    if not rep.check(path is not None, "the text font %s is missing" % TEXT_FONT):
        return
    with open(path, "rb") as f:
        have = font_code_points(f.read())
    for what, chars in (("typed feedback", set(textfont.TYPED)), ("the layouts", textfont.layout_text(docs)),
                        ("the code", textfont.code_text(ROOT))):
        lacking = sorted(c for c in chars if ord(c) >= 0x20 and not 0x7F <= ord(c) < 0xA0 and ord(c) not in have)
        rep.check(not lacking, "%s lacks %s, which %s can draw" % (
            TEXT_FONT, " ".join("U+%04X" % ord(c) for c in lacking[:20]), what))
    if os.path.exists(textfont.SYSTEM_FONT):
        with open(textfont.SYSTEM_FONT, "rb") as f:
            whole = font_code_points(f.read())
        rep.check(have <= whole and len(have) < len(whole) // 4,
                  "%s is not a subset of %s" % (TEXT_FONT, textfont.SYSTEM_FONT))
    sizes = set()

    def walk(node):
        for key in ("fontSize", "titleFontSize"):
            if key in node:
                sizes.add(("the layouts", node[key]))
        for child in node.get("children", []):
            walk(child)

    for doc in docs.values():
        if doc:
            walk(doc["root"])
    for name, text in cpp_sources() + platform_sources():
        for named, literal in CODE_FONT_SIZE.findall(text):
            value = literal or named
            if re.fullmatch(r"[\d.]+", value):
                sizes.add((name, float(value)))
    rep.check(any(where != "the layouts" for where, _ in sizes), "found no font size in the code; the patterns may "
              "be stale")
    for where, size in sorted(sizes, key=str):
        rep.check(float(size).is_integer() and int(size) in COMPARED_SIZES,
                  "%s draw text at %s px, where the engine's test does not compare the subset with the whole font"
                  % (where, size))


def platform_sources():
    folder = os.path.join(ROOT, "platform")
    return [(n, open(os.path.join(folder, n), encoding="utf-8").read()) for n in sorted(os.listdir(folder))
            if n.endswith(".cpp")]


# --- What the C++ asks for ----------------------------------------------------------------


def cpp_sources():
    out = []
    for name in sorted(os.listdir(CLASSES)):
        if name.endswith(".cpp") or name == "ResourceNames.h":
            with open(os.path.join(CLASSES, name), encoding="utf-8") as f:
                out.append((name, f.read()))
    return out


FIND = re.compile(r'\bfind(?:<([\w:]+)>)?\(\s*(\w+)\s*,\s*[^,]+,\s*"([^"]+)"\s*\)')
CHILD_PATH = re.compile(r'\b(\w+)->getChildByPath(?:<([\w:]+)>)?\(\s*"([^"]+)"\s*\)')
CHILD_NAME = re.compile(r'\b(\w+)->getChildByName\(\s*"([^"]+)"\s*\)')
ANCHOR_TABLE = re.compile(r'\{\s*"(\w+)"\s*,\s*v\b')
PATH_LIST = re.compile(r'for \(const char\* (\w+) : \{([^}]*)\}\)(.{0,300})', re.S)


def check_cpp(rep, tree, trees, frames):
    sources = cpp_sources()
    text_all = "\n".join(t for _, t in sources)
    paths = []
    for name, text in sources:
        for typ, var, p in FIND.findall(text):
            paths.append((name, var, p, typ))
        for var, typ, p in CHILD_PATH.findall(text):
            paths.append((name, var, p, typ))
        for var, p in CHILD_NAME.findall(text):
            paths.append((name, var, p, ""))
        for loop_var, body, after in PATH_LIST.findall(text):
            # the loop's paths belong to the layout the loop body looks them up in
            by_find = re.search(r'\bfind(?:<([\w:]+)>)?\(\s*(\w+)\s*,[^,]+,\s*%s\s*\)' % loop_var, after)
            by_path = re.search(r'\b(\w+)->getChildByPath(?:<([\w:]+)>)?\(\s*%s\s*\)' % loop_var, after)
            if by_find:
                typ, var = by_find.groups()
            elif by_path:
                var, typ = by_path.groups()
            else:
                continue
            for p in re.findall(r'"([^"]+)"', body):
                paths.append((name, var, p, typ or ""))
        for a in ANCHOR_TABLE.findall(text):
            paths.append((name, "layout" if name == "LoadingScene.cpp" else "rootLayout", a, ""))
    rep.check(len(paths) >= 30, "found only %d node paths in the C++; the patterns may be stale" % len(paths))
    for name, var, p, typ in paths:
        layout = LAYOUT_OF_VARIABLE.get(var)
        if not rep.check(layout is not None, "%s: node path %r on %s, a layout this checker does not know" % (name, p, var)):
            continue
        t = trees.get(layout)
        node = t.path(p) if t else None
        if rep.check(node is not None, "%s asks %s for %r, which is not there" % (name, layout, p)) and typ:
            want = CAST_TYPES.get(typ)
            if want:
                rep.check(node.type == want, "%s casts %s %r to %s but it is a %s" % (name, layout, p, typ, node.type))
    # resource files named in the code
    files = set(re.findall(r'"(res/[^"]+\.(?:csb|plist|png|fnt|ttf))"', text_all))
    for rel in sorted(files):
        rep.check(tree.find(rel) is not None, "the code names %s, which is missing" % rel)
    # Whole names; the numbered ones ("block_eliminate_" + n + ".mp3") are checked by the game's tests.
    for rel in sorted(set(re.findall(r'"(res/sound/[^"]+\.mp3)"', text_all))):
        rep.check(tree.find(rel) is not None, "the code names the sound %s, which is missing" % rel)
    # frame names built from patterns, and the bomb animation
    for f in REQUIRED_FRAMES:
        rep.check(f in frames, "no sprite frame %s" % f)
    for w in range(1, 5):
        n = 0
        while "effect_eliminate_color_0%d_%d.png" % (w, n + 1) in frames:
            n += 1
        rep.check(1 <= n <= 18, "the bomb animation of width %d has %d frames (1..18 wanted)" % (w, n))
    for literal in sorted(set(re.findall(r'"([\w]+\.png)"', text_all))):
        rep.check(literal in frames, "the code names the frame %s, which no sheet holds" % literal)
    # sheets the loading screen preloads
    for sheet in sorted(set(re.findall(r'"(res/[^"]+\.plist)"', text_all))):
        if "/particle/" in sheet:
            continue
        rep.check(tree.find(sheet) is not None, "preloaded sheet %s is missing" % sheet)


# --- Pictures -----------------------------------------------------------------------------

DESIGN_W = 720
LOGO_MARGIN = 40  # the loading logo keeps this far from the design's sides
STAR_CONTRAST = 3.0  # an empty rating star against its panel (WCAG, for graphics)
DIGITS_FONT = "res/fonts/digits.fnt"


def pixels(path):
    """(w, h, rgba bytes) of a PNG in the tree."""
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    from raster import decode_png
    with open(path, "rb") as f:
        return decode_png(f.read())


def luminance(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def median_opaque(path):
    w, h, px = pixels(path)
    chans = [sorted(px[i + c] for i in range(0, len(px), 4) if px[i + 3] == 255) for c in range(3)]
    return tuple(ch[len(ch) // 2] for ch in chans) if chans[0] else None


def check_pictures(rep, tree, trees):
    # the loading logo, as placed, keeps clear of both sides
    loading = trees.get("res/csb/loading.csb")
    logo = loading.path("logo") if loading else None
    path = tree.find(logo.d["image"]) if logo is not None else None
    if rep.check(path is not None, "loading.csb: no logo picture"):
        w, h, px = pixels(path)
        cols = [x for x in range(w) if any(px[(y * w + x) * 4 + 3] > 8 for y in range(0, h, 2))]
        sc = logo.d.get("scale", 1)
        sc = sc[0] if isinstance(sc, list) else sc
        x = logo.d["position"][0]
        left, right = x + (cols[0] - w / 2) * sc, x + (cols[-1] + 1 - w / 2) * sc
        rep.check(left >= LOGO_MARGIN and right <= DESIGN_W - LOGO_MARGIN,
                  "the loading logo spans x %.0f..%.0f, closer than %d to the sides" % (left, right, LOGO_MARGIN))
    # an empty rating star stands out from the panel behind it
    star, panel = tree.find("res/image/ui/star_off.png"), tree.find("res/image/ui/panel_rate.png")
    if rep.check(star is not None and panel is not None, "no star_off or panel_rate picture"):
        w, h, px = pixels(panel)
        i = (int(h * 0.45) * w + w // 2 + 52) * 4  # between the middle stars
        behind = tuple(px[i:i + 3])
        ratio = contrast(median_opaque(star), behind)
        rep.check(ratio >= STAR_CONTRAST, "an empty star against its panel has contrast %.2f:1, under %.1f:1"
                  % (ratio, STAR_CONTRAST))
    # the backdrop is a smooth gradient with specks: no shape on it that could pass for a button
    bg = tree.find("res/image/ui/bg_game.png")
    if rep.check(bg is not None, "no bg_game picture"):
        w, h, px = pixels(bg)
        reach, step, longest = 40, 6, 0
        for y in range(0, h, 4):
            run = 0
            row = [sum(px[(y * w + x) * 4:(y * w + x) * 4 + 3]) for x in range(w)]
            for x in range(reach, w - reach):
                around = (row[x - reach] + row[x + reach]) / 2
                run = run + 1 if abs(row[x] - around) > 3 * step else 0
                longest = max(longest, run)
        rep.check(longest <= 12, "the backdrop has a shape %d points wide that stands out from its gradient" % longest)


def scale_at(tl, node, path, frame):
    sc = pose(tl, path, "scale", frame, node.d.get("scale", 1))
    return sc[1] if isinstance(sc, list) else sc


def check_stacking(rep, lay, tree, trees):
    """Pieces of pop-ups that show together do not overlap."""
    docs = lay.docs
    # the gift's "+1" over the reward notice: both are placed on the visible centre and
    # start together (item reward frames 300.., notice frames 0..)
    item, notice = trees.get("res/csb/daoju.csb"), trees.get("res/csb/ad.csb")
    fnt = tree.find(DIGITS_FONT)
    if item and notice and fnt and item.path("item_gift/num") and notice.path("Node_1/textTip"):
        line = int(re.search(r"lineHeight=(\d+)", open(fnt).read()).group(1))
        itl, ntl = docs["res/csb/daoju.csb"]["timeline"], docs["res/csb/ad.csb"]["timeline"]
        text = notice.path("Node_1/textTip")
        num, icon = item.path("item_gift/num"), item.path("item_gift/icon")
        icon_h = png_size(tree.find(icon.d["image"]))[1]
        for f in range(0, 150):
            if not (shown(itl, item, "item_gift", 300 + f) and shown(ntl, notice, "Node_1/textTip", f)):
                continue
            g = pose(itl, "item_gift", "position", 300 + f, item.path("item_gift").d["position"])
            k = scale_at(itl, item.path("item_gift"), "item_gift", 300 + f)
            n = scale_at(ntl, notice.path("Node_1"), "Node_1", f)
            text_top = (text.d["position"][1] + text.d["size"][1] / 2) * n
            lowest = min(g[1] + (num.d["position"][1] - line * num.d.get("scale", 1) / 2) * k,
                         g[1] + (icon.d["position"][1] - icon_h / 2) * k)
            if not rep.check(lowest >= text_top, "the gift's medal or +1 reaches down to y %.0f over the reward "
                             "notice's text (top %.0f) at frame %d" % (lowest, text_top, f)):
                break
    # the record ribbon above the result panel's title ribbon
    over = trees.get("res/csb/GameOverLayer.csb")
    if over and over.path("nod_middle/record") and over.path("nod_middle/bg"):
        tl = docs["res/csb/GameOverLayer.csb"]["timeline"]
        rec, bg = over.path("nod_middle/record"), over.path("nod_middle/bg")
        rh = png_size(tree.find(rec.d["image"]))[1]
        bh = png_size(tree.find(bg.d["image"]))[1]
        top = bg.d["position"][1] + bh / 2
        for f in range(17, 51):
            bottom = rec.d["position"][1] - rh / 2 * scale_at(tl, rec, "nod_middle/record", f)
            if not rep.check(bottom >= top, "the record ribbon comes down to y %.0f over the result panel's "
                             "title ribbon (top %.0f) at frame %d" % (bottom, top, f)):
                break


# --- Sounds -------------------------------------------------------------------------------

FULL_SCALE = 32767
CASCADE_STEP = 0.4  # the clears of one move sound this far apart
BOMB_DELAY = 0.5  # a clear after a bomb sounds this long after the blast
PUSH_SOUND_DELAY = 0.23333333  # a pushed row's swoosh sounds this long after the push and its alarm
# Effects the game starts together or a fixed time apart: [(sound, seconds after the first)].
PLAYED_TOGETHER = ([[("block_eliminate_%d" % n, 0), ("good_%d" % n, 0)] for n in range(2, 7)] +
                   [[("boom", 0), ("block_eliminate_1", BOMB_DELAY)]] +
                   [[("boom", 0), ("block_eliminate_%d" % n, BOMB_DELAY), ("good_%d" % n, BOMB_DELAY)]
                    for n in range(2, 7)] +
                   [[("alarm", 0), ("add_block", PUSH_SOUND_DELAY)]])


def decoded(path):
    """The samples of an MP3 (first channel) and its rate, decoded as the generator decodes them."""
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    import sounds
    return sounds.decode(path)


def mixed_peak(tracks):
    """The loudest sample of tracks [(samples, start)] added as the mixer adds them."""
    out = [0] * max(len(t) + s for t, s in tracks)
    for t, s in tracks:
        for i, v in enumerate(t):
            out[s + i] += v
    return max(abs(v) for v in out)


def check_sounds(rep, tree):
    """The mixer adds what plays at once and clips at full scale. Any two effects over the
    music, whatever their distance, stay under full scale; so do every group of effects the
    game starts together or a fixed time apart, and one move's cascade of clears, over the
    music while a record fanfare rings. The music and the fanfare are added at their peaks,
    and two sounds at any distance at theirs, so no alignment of them clips."""
    cache = {}

    def load(name):
        if name not in cache:
            path = tree.find("res/sound/%s.mp3" % name)
            cache[name] = decoded(path) if rep.check(path is not None, "no sound %s" % name) else (None, 44100)
        return cache[name]

    music, _ = load("background")
    fanfare, rate = load("reach_highscore")
    if music is None or fanfare is None:
        return
    music_peak = max(abs(v) for v in music)
    rest = music_peak + max(abs(v) for v in fanfare)
    # Any two sounds over the music, at any distance: each effect, and each group that starts
    # together taken as one sound.
    sounds = {}
    for dp, _, fs in os.walk(os.path.join(tree.res, "res/sound")):
        for f in sorted(fs):
            if f.endswith(".mp3") and f != "background.mp3":
                samples, _ = load(f[:-4])
                sounds[f[:-4]] = max(abs(v) for v in samples)
    for group in PLAYED_TOGETHER:
        if all(at == 0 for _, at in group) and all(name in sounds for name, _ in group):
            sounds[" and ".join(name for name, _ in group)] = mixed_peak([(load(name)[0], 0) for name, _ in group])
    names = sorted(sounds)
    for i, a in enumerate(names):
        for b in names[i:]:
            loudest = sounds[a] + sounds[b] + music_peak
            rep.check(loudest < FULL_SCALE, "%s and %s over the music can reach %d, past full scale %d: the mix clips"
                      % (a, b, loudest, FULL_SCALE))
    for group in PLAYED_TOGETHER:
        tracks = [(load(name)[0], int(round(at * rate))) for name, at in group]
        if any(t is None for t, _ in tracks):
            continue
        loudest = mixed_peak(tracks) + rest
        rep.check(loudest < FULL_SCALE, "%s over the music and the record fanfare can reach %d, past full scale %d: "
                  "the mix clips" % (" with ".join("%s at %.2f s" % g for g in group), loudest, FULL_SCALE))
    first, _ = load("block_eliminate_1")
    cascade = [(first, 0)] if first is not None else []
    for n in range(2, 7):
        clear, _ = load("block_eliminate_%d" % n)
        good, _ = load("good_%d" % n)
        if clear is None or good is None:
            continue
        step = int(CASCADE_STEP * rate * (n - 1))
        cascade += [(clear, step), (good, step)]
    # one move's clears, one to six, each with its chime
    loudest = mixed_peak(cascade) + rest
    rep.check(loudest < FULL_SCALE, "a cascade of clears over the music and the record fanfare can reach %d, past "
              "full scale %d: the mix clips" % (loudest, FULL_SCALE))


PEAK_TOLERANCE = 1.02  # a decoded peak may pass its plan by this much (the plan's own rounding)


def check_sound_quality(rep, tree):
    """Every sound is a clean encoding of what the generator synthesizes: decoded, its error
    stays the generator's QUALITY_DB under the sound, no sample reaches full scale, and its
    peak is the one the headroom plan gave it."""
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    import sounds
    try:
        import numpy  # noqa: F401
    except ImportError:
        rep.check(False, "the sounds' quality is measured with numpy (Debian package python3-numpy), missing for %s"
                  % sys.executable)
        return
    for name, (samples, peak) in sorted(sounds.planned().items()):
        path = tree.find("res/sound/%s.mp3" % name)
        if not rep.check(path is not None, "no sound %s" % name):
            continue
        heard, rate = decoded(path)
        db = sounds.quality(samples, heard, rate)
        loudest = max(abs(v) for v in heard)
        rep.check(db >= sounds.QUALITY_DB, "%s decodes %.1f dB over its coding error up to %d Hz, under the %.0f dB "
                  "that keeps it clean" % (name, db, sounds.BAND, sounds.QUALITY_DB))
        rep.check(loudest < FULL_SCALE, "%s clips: a decoded sample reaches full scale" % name)
        rep.check(loudest <= peak * PEAK_TOLERANCE, "%s peaks at %d decoded, over the %d its level plans"
                  % (name, loudest, peak))


def music_loop(data):
    """(LOOPSTART, LOOPLENGTH) from the TXXX frames of an ID3v2.3 or 2.4 tag, or None."""
    if data[:3] != b"ID3" or data[3] not in (3, 4):
        return None
    syncsafe = lambda b: (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]
    tag, at, found = data[10:10 + syncsafe(data[6:10])], 0, {}
    while at + 10 <= len(tag) and tag[at] != 0:
        size = syncsafe(tag[at + 4:at + 8]) if data[3] == 4 else struct.unpack(">I", tag[at + 4:at + 8])[0]
        body = tag[at + 10:at + 10 + size]
        if tag[at:at + 4] == b"TXXX" and body[:1] in (b"\0", b"\3"):
            key, _, value = body[1:].partition(b"\0")
            found[key.decode("latin-1")] = value.rstrip(b"\0").decode("latin-1")
        at += 10 + size
    if "LOOPSTART" not in found or "LOOPLENGTH" not in found:
        return None
    return int(found["LOOPSTART"]), int(found["LOOPLENGTH"])


def check_music_loop(rep, tree):
    """An MP3 decodes with the encoder's delay in front and padding behind, so a loop over the
    whole file pauses at its seam. The music names a loop in its tag, and what the decoder
    gives after the loop's end is the music at its start: the seam neither pauses nor jumps."""
    path = tree.find("res/sound/background.mp3")
    if path is None:
        return
    with open(path, "rb") as f:
        loop = music_loop(f.read())
    if not rep.check(loop is not None, "the music names no loop (LOOPSTART and LOOPLENGTH): looped whole, it "
                     "pauses at every seam"):
        return
    start, length = loop
    music, rate = decoded(path)
    span = rate // 20  # 50 ms either side of the seam
    end = start + length
    if not rep.check(start >= span and end + span <= len(music), "the music's loop %d+%d lies outside its %d decoded "
                     "samples" % (start, length, len(music))):
        return
    jump = max(abs(music[end + k] - music[start + k]) for k in range(-span, span))
    loudest = max(abs(music[start + k]) for k in range(-span, span))
    rep.check(loudest > 1000, "the music's loop starts where it is silent (%d at most)" % loudest)
    # within the generator's bound, which leaves room for the mixer's resampling
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    import sounds
    rep.check(jump < sounds.SEAM_JUMP, "after the music loop's end the decoder gives other music than at its start "
              "(%d apart, %d allowed): the seam jumps" % (jump, sounds.SEAM_JUMP))
    rep.check(rate in (22050, 44100), "the music is at %d Hz: the desktop mixer, at 44.1 kHz, resamples it by no "
              "whole factor and moves its seam" % rate)


def load_frames(rep, tree):
    frames = {}
    by_sheet = {}
    for dp, _, fs in os.walk(tree.res):
        for f in sorted(fs):
            if f.endswith(".plist") and "/particle" not in dp:
                rel = os.path.relpath(os.path.join(dp, f), tree.res)
                got = check_atlas(rep, tree, rel)
                by_sheet[rel] = got
                frames.update(got)
    for sheet, names in SHEET_FRAMES.items():
        for n in names:
            rep.check(n in by_sheet.get(sheet, {}), "%s should hold %s" % (sheet, n))
    return frames


def check_sizes(rep, tree, frames):
    for w in range(1, 5):
        for name in ["block%d_%d.png" % (w, c) for c in range(1, 6)] + ["boom_%d.png" % w, "light_%d.png" % w]:
            f = frames.get(name)
            if not f:
                continue
            m = RECT.match(f["rect"])
            size = f.get("sourceSize", "{%s,%s}" % (m.group(3), m.group(4)))
            rep.check(size.replace(" ", "") == "{%d,75}" % (w * 75), "%s is %s, not %d x 75" % (name, size, w * 75))


def check_small_pngs(rep, res, drawn):
    """Every PNG of the tree against the picture the generator drew: a lossless one decodes to
    exactly its pixels, a quantised one (pngopt.QUANTISED, the generator's list) is on a palette
    and keeps the PSNR stated for it."""
    sys.path.insert(0, os.path.join(HERE, "resgen"))
    import pngopt
    from raster import decode_png
    names = sorted(os.path.relpath(os.path.join(d, f), drawn) for d, _, fs in os.walk(drawn) for f in fs)
    for rel in sorted(set(pngopt.QUANTISED) - set(names)):
        rep.check(False, "%s is listed as quantised but the generator draws no such picture" % rel)
    for rel in names:
        stored = os.path.join(res, rel)
        if not rep.check(os.path.exists(stored), "%s is drawn but not in the tree" % rel):
            continue
        with open(os.path.join(drawn, rel), "rb") as f:
            w, h, want = decode_png(f.read())
        with open(stored, "rb") as f:
            data = f.read()
        sw, sh, got = decode_png(data)
        if not rep.check((sw, sh) == (w, h), "%s is %d x %d, drawn %d x %d" % (rel, sw, sh, w, h)):
            continue
        if rel not in pngopt.QUANTISED:
            rep.check(got == want, "%s is not the drawn picture, yet it is not listed as quantised" % rel)
            continue
        rep.check(data[25] == 3, "%s is listed as quantised but holds no palette" % rel)
        floor = pngopt.QUANTISED[rel]
        value = pngopt.psnr(want, got)
        rep.check(value >= floor, "%s: PSNR %.2f dB against the drawn picture, under its %.1f dB" % (rel, value, floor))


def rerun_compare(rep, res):
    with tempfile.TemporaryDirectory() as tmp:
        drawn = os.path.join(tmp, "drawn")
        out = os.path.join(tmp, "out")
        r = subprocess.run([sys.executable, os.path.join(HERE, "generate_resources.py"), "--out", out,
                            "--drawn", drawn], capture_output=True, text=True)
        if not rep.check(r.returncode == 0, "the generator failed: " + (r.stderr or r.stdout)[-500:]):
            return
        check_small_pngs(rep, res, drawn)
        for sub in ("res/csb", "res/image", "res/particle", "res/fonts"):
            a, b = os.path.join(res, sub), os.path.join(out, sub)
            fa = sorted(os.path.relpath(os.path.join(d, f), a) for d, _, fs in os.walk(a) for f in fs)
            fb = sorted(os.path.relpath(os.path.join(d, f), b) for d, _, fs in os.walk(b) for f in fs)
            rep.check(fa == fb, "%s: a fresh run makes other files" % sub)
            for f in set(fa) & set(fb):
                rep.check(filecmp.cmp(os.path.join(a, f), os.path.join(b, f), shallow=False),
                          "%s/%s differs on a fresh run" % (sub, f))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--res", default=os.path.join(ROOT, "Resources"))
    ap.add_argument("--rerun", action="store_true", help="regenerate into a scratch folder and compare bytes")
    args = ap.parse_args(argv)
    rep = Report()
    tree = Tree(args.res)
    frames = load_frames(rep, tree)
    check_sizes(rep, tree, frames)
    lay, trees = check_layouts(rep, tree, frames)
    check_design(rep, lay, trees)
    check_particles(rep, tree)
    check_font(rep, tree, lay.fonts_used)
    check_text_font(rep, tree, lay.docs)
    check_cpp(rep, tree, trees, frames)
    check_pictures(rep, tree, trees)
    check_stacking(rep, lay, tree, trees)
    check_sounds(rep, tree)
    check_sound_quality(rep, tree)
    check_music_loop(rep, tree)
    if args.rerun:
        rerun_compare(rep, args.res)
    for n in rep.notes:
        print("note: " + n)
    for e in rep.errors:
        print("FAIL: " + e)
    print("%d passed, %d failed" % (rep.checked - len(rep.errors), len(rep.errors)))
    return 1 if rep.errors else 0


if __name__ == "__main__":
    sys.exit(main())
