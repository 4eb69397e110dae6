"""Composes screens from the generated layouts for a look at the art: a small stand-in for the
engine's drawing (node transforms, anchors, cascaded opacity and tint, timeline poses).
Text nodes are approximated with our stroke lettering in capitals; nothing here is shipped."""

import math
import os
import random

import fonts
import lettering as L
import particles
import raster as R
from glyphs import GLYPHS

W, H = 720, 1280
CELL = 75


# --- Affine maps (x' = a x + c y + tx, y' = b x + d y + ty) --------------------------------


def mul(m, n):
    a, b, c, d, tx, ty = m
    a2, b2, c2, d2, tx2, ty2 = n
    return (a * a2 + c * b2, b * a2 + d * b2, a * c2 + c * d2, b * c2 + d * d2,
            a * tx2 + c * ty2 + tx, b * tx2 + d * ty2 + ty)


def translate(x, y):
    return (1, 0, 0, 1, x, y)


def scale(sx, sy):
    return (sx, 0, 0, sy, 0, 0)


def rotate_cw(deg):
    t = math.radians(deg)
    return (math.cos(t), -math.sin(t), math.sin(t), math.cos(t), 0, 0)


FLIP = (1, 0, 0, -1, 0, H)  # world (y up) to canvas (y down)


class PNode:
    def __init__(self, d, ctx, file_props=None):
        self.type = d.get("type", "Node")
        self.d = d
        self.name = d.get("name", "")
        self.children = []
        self.pos = list(d.get("position", [0, 0]))
        self.anchor = list(d.get("anchor", [0, 0] if self.type in ("Node", "File") else [0.5, 0.5]))
        sc = d.get("scale", 1)
        self.scale = list(sc) if isinstance(sc, list) else [sc, sc]
        self.rotation = d.get("rotation", 0)
        self.visible = d.get("visible", True)
        self.opacity = d.get("opacity", 255)
        self.color = list(d.get("color", [255, 255, 255]))
        self.image = None
        self.size = [0, 0]
        self.ctx = ctx
        t = self.type
        if t == "Sprite":
            self.set_image(d.get("image"))
        elif t == "Button":
            self.set_image(d.get("normal"))
            if d.get("enabled") is False and d.get("disabled"):
                self.set_image(d.get("disabled"))
        elif t == "ProgressBar":
            self.set_image(d.get("image"))
            self.percent = d.get("percent", 0)
        elif t == "BitmapText":
            self.text = d.get("text", "")
            self.size = [fonts.measure(self.text), fonts.LINE_HEIGHT]
        elif t in ("Text", "TextField"):
            self.text = d.get("text", "") or d.get("placeholder", "")
            self.size = list(d.get("size", [0, 0]))
        if "size" in d:
            self.size = list(d["size"])
        for c in d.get("children", []):
            self.children.append(ctx.build(c))

    def set_image(self, name):
        img = self.ctx.picture(name) if name else None
        self.image = img
        if img is not None:
            self.size = [img.w, img.h]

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

    def local(self):
        m = translate(*self.pos)
        if self.rotation:
            m = mul(m, rotate_cw(self.rotation))
        m = mul(m, scale(*self.scale))
        return mul(m, translate(-self.anchor[0] * self.size[0], -self.anchor[1] * self.size[1]))


class Context:
    def __init__(self, pictures, frames, docs, font_page, fnt_text):
        self.pictures, self.frames, self.docs = pictures, frames, docs
        self.page = font_page
        self.glyphs = {}
        for line in fnt_text.splitlines():
            if line.startswith("char "):
                kv = dict(p.split("=") for p in line.split()[1:])
                self.glyphs[chr(int(kv["id"]))] = {k: int(v) for k, v in kv.items()}

    def picture(self, name):
        if name in self.frames:
            return self.frames[name]
        return self.pictures.get(name)

    def build(self, d):
        if d.get("type") == "File":
            nested = self.docs[d["file"]]["root"]
            merged = dict(nested)
            for k, v in d.items():
                if k not in ("type", "file", "children"):
                    merged[k] = v
            merged["type"] = nested.get("type", "Node")
            merged["children"] = list(nested.get("children", [])) + list(d.get("children", []))
            return PNode(merged, self)
        return PNode(d, self)

    def layout(self, rel):
        return self.build(self.docs[rel]["root"])


def apply_timeline(doc, carrier, frame):
    tl = doc.get("timeline")
    if not tl:
        return
    for tr in tl["tracks"]:
        node = carrier.path(tr.get("node", "")) if tr.get("node") else carrier
        if node is None:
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
            prev, nxt = keys[0], None
        v = prev["value"]
        prop = tr["property"]
        if prop in ("visible", "spriteFrame") or nxt is None:
            val = v
        else:
            t = (frame - prev["frame"]) / (nxt["frame"] - prev["frame"])
            e = prev.get("easing", "linear")
            if e == "hold":
                k = 0.0
            elif e == "cubicIn":
                k = t ** 3
            elif e == "cubicOut":
                k = 1 - (1 - t) ** 3
            elif e == "cubicInOut":
                k = 4 * t ** 3 if t < 0.5 else 1 - (-2 * t + 2) ** 3 / 2
            else:
                k = t
            if isinstance(v, list):
                val = [a + (b - a) * k for a, b in zip(v, nxt["value"])]
            else:
                val = v + (nxt["value"] - v) * k
        if prop == "position":
            node.pos = list(val)
        elif prop == "scale":
            node.scale = list(val) if isinstance(val, list) else [val, val]
        elif prop == "rotation":
            node.rotation = val
        elif prop == "opacity":
            node.opacity = val
        elif prop == "visible":
            node.visible = val
        elif prop == "color":
            node.color = list(val)
        elif prop == "spriteFrame":
            node.set_image(val)


def draw_node(canvas, node, parent_m, opacity=1.0, tint=(1.0, 1.0, 1.0)):
    if not node.visible:
        return
    m = mul(parent_m, node.local())
    op = opacity * node.opacity / 255.0
    tn = tuple(t * c / 255.0 for t, c in zip(tint, node.color))
    if op <= 0.003:
        return
    t = node.type
    if node.image is not None and t in ("Sprite", "Button", "ProgressBar"):
        img = node.image
        if t == "ProgressBar":
            wpx = int(img.w * node.percent / 100.0)
            if wpx > 0:
                part = img.crop(0, 0, wpx, img.h)
                blit(canvas, part, m, node.size[0] * wpx / img.w, node.size[1], 0, op, tn, img.w, wpx)
        else:
            blit(canvas, img, m, node.size[0], node.size[1], 0, op, tn)
    elif t == "BitmapText":
        ctx = node.ctx
        pen = 0.0
        for ch in node.text:
            g = ctx.glyphs.get(ch)
            if g is None:
                continue
            if g["width"] > 0:
                crop = ctx.page.crop(g["x"], g["y"], g["width"], g["height"])
                x0 = pen + g["xoffset"]
                top = node.size[1] - g["yoffset"]
                gm = mul(m, translate(x0, top - g["height"]))
                blit(canvas, crop, gm, g["width"], g["height"], 0, op, tn)
            pen += g["xadvance"]
    elif t in ("Text", "TextField"):
        draw_text_approx(canvas, node, m, op)
    for c in sorted(node.children, key=lambda c: c.d.get("z", 0)):
        draw_node(canvas, c, m, op, tn)


def blit(canvas, img, m, w, h, _unused, op, tint, src_w=None, part_w=None):
    # image pixels -> local (y up): u * w / iw, h - v * h / ih
    to_local = (w / img.w, 0, 0, -h / img.h, 0, h)
    full = mul(FLIP, mul(m, to_local))
    a, b, c, d, tx, ty = full
    if abs(a - 1) < 1e-6 and abs(d - 1) < 1e-6 and abs(b) < 1e-6 and abs(c) < 1e-6 and tint == (1.0, 1.0, 1.0) \
            and abs(tx - round(tx)) < 1e-6 and abs(ty - round(ty)) < 1e-6:
        canvas.draw(img, tx, ty, op)
    else:
        canvas.draw_transformed(img, full, op, tint)


def draw_text_approx(canvas, node, m, op):
    d = node.d
    text = node.text.upper()
    size = d.get("fontSize", 20)
    col = d.get("textColor", [255, 255, 255])
    if node.type == "TextField" and not d.get("text"):
        col = [150, 140, 170]
    cap = size * 0.62
    box_w = node.size[0] or 1000
    words, lines, cur = text.split(), [], ""
    for wd in words:
        wd = "".join(ch for ch in wd if ch in GLYPHS) or "."
        trial = (cur + " " + wd).strip()
        if L.text_width(trial, cap, 1.0) > box_w and cur:
            lines.append(cur)
            cur = wd
        else:
            cur = trial
    if cur:
        lines.append(cur)
    lh = cap * 1.6
    total = lh * len(lines)
    cx, cy = mul(FLIP, m)[4] + node.size[0] / 2 * mul(FLIP, m)[0], 0
    top = mul(FLIP, m)[5] - node.size[1] * mul(FLIP, m)[0]
    if node.type == "TextField":
        y = top + 10
        x_left = mul(FLIP, m)[4] + 12
        for line in lines:
            tw = L.text_width(line, cap, 1.0)
            L.draw_text(canvas, line, x_left + tw / 2, y, cap, tuple(c / 255 for c in col) + (op,), weight=1.0)
            y += lh
        return
    y = top + (node.size[1] - total) / 2 + (lh - cap) / 2
    for line in lines:
        L.draw_text(canvas, line, cx, y, cap, tuple(c / 255 for c in col) + (op,), (0.05, 0.05, 0.15, 0.5 * op), 2.0,
                    weight=1.0)
        y += lh


GUIDES = (("ZZ/tip_tips", "res/csb/_TIPS.csb"), ("ZZ/tip_return", "res/csb/_BACK.csb"),
          ("ZZ/FileNode_3", "res/csb/dled_llght.csb"), ("new_recoard", "res/csb/NEW_RECORD.csb"))


def render(ctx, items, bg=(0.0, 0.0, 0.0, 1.0)):
    """items: (layout path, frame or None, placement, tweak) drawn in order; placement "screen"
    for 720 x 1280 roots, "center" for roots placed at the screen centre."""
    canvas = R.Canvas(W, H)
    canvas.fill(R.Mask(0, 0, W, H, 1.0), bg)
    for item in items:
        if callable(item):
            item(canvas)
            continue
        rel, frame, place, tweak = item
        root = ctx.layout(rel)
        doc = ctx.docs[rel]
        if frame is not None:
            apply_timeline(doc, root, frame)
        # the timeline-only files rest at frame 0 on their carriers, as the game holds them
        for path, file in GUIDES:
            carrier = root.path(path)
            if carrier is not None:
                apply_timeline(ctx.docs[file], carrier, 0)
        if tweak:
            tweak(root)
        if place == "center":
            root.pos = [W / 2, H / 2]
        draw_node(canvas, root, (1, 0, 0, 1, 0, 0))
    return canvas


# --- Game pieces drawn the way the code places them --------------------------------------------


BOARD_CENTER = (360, 630)


def cell_center(r, c):
    return BOARD_CENTER[0] - 262.5 + CELL * c, BOARD_CENTER[1] - 337.5 + CELL * r


def bars(ctx, grid, colors, bombs=()):
    """A board drawn as the code builds it: row 0 at the bottom, one sprite per bar."""
    def draw(canvas):
        for r, row in enumerate(grid):
            c = 0
            k = 0
            while c < 8:
                w = row[c]
                if w == 0:
                    c += 1
                    continue
                x, y = cell_center(r, c)
                x += (w - 1) * CELL / 2
                name = "boom_%d.png" % w if (r, c) in bombs else "block%d_%d.png" % (w, colors[(r * 7 + k) % len(colors)])
                put_frame(canvas, ctx, name, x, y)
                c += w
                k += 1
    return draw


def put_frame(canvas, ctx, name, x, y, anchor=(0.5, 0.5), sc=1.0, opacity=1.0, flip_x=False):
    img = ctx.picture(name)
    sx = -sc if flip_x else sc
    m = mul(translate(x, y), mul(scale(sx, sc), translate(-anchor[0] * img.w, -anchor[1] * img.h)))
    blit(canvas, img, m, img.w, img.h, 0, opacity, (1.0, 1.0, 1.0))


def preview_row(ctx, row, colors):
    def draw(canvas):
        c = 0
        k = 0
        while c < 8:
            w = row[c]
            if w == 0:
                c += 1
                continue
            x, _ = cell_center(0, c)
            put_frame(canvas, ctx, "block%d_%d.png" % (w, colors[k % len(colors)]), x, 195, anchor=(0.5 / w, 0.5))
            c += w
            k += 1
    return draw


def burst(desc_paths, x, y, t):
    descs = particles.descriptions()

    def draw(canvas):
        for i, p in enumerate(desc_paths):
            particles.preview_burst(canvas, descs[p], x, y, t, seed=i + int(x))
    return draw


SAMPLE = [
    [2, 2, 3, 3, 3, 1, 2, 2],
    [4, 4, 4, 4, 0, 2, 2, 1],
    [1, 3, 3, 3, 0, 0, 2, 2],
    [0, 2, 2, 0, 4, 4, 4, 4],
    [3, 3, 3, 0, 1, 0, 2, 2],
    [0, 0, 2, 2, 0, 0, 0, 1],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 0, 0, 0, 0, 0, 0],
]
COLORS = [1, 4, 2, 5, 3, 2, 4, 1, 3, 5, 4, 2]


def write_all(folder, pictures, frames, docs, res_root):
    os.makedirs(folder, exist_ok=True)
    fnt = open(os.path.join(res_root, "res/fonts/digits.fnt")).read()
    page = R.canvas_from_rgba(*R.decode_png(open(os.path.join(res_root, "res/fonts/digits.png"), "rb").read()))
    ctx = Context(pictures, frames, docs, page, fnt)
    main = "res/csb/Zelvonic.csb"

    def scores(root):
        root.path("ZZ/backGround2_26/scoreBoard_28/text_score").text = "1280"
        root.path("ZZ/top_center/Sprite_12/text_best").text = "4096"
        for p in ("ZZ/backGround2_26/scoreBoard_28/text_score", "ZZ/top_center/Sprite_12/text_best"):
            n = root.path(p)
            n.size = [fonts.measure(n.text), fonts.LINE_HEIGHT]
        root.path("ZZ/btn_tip/text_tip_num").visible = False
        root.path("ZZ/btn_tip/tip_video_img").visible = True

    def hint(canvas):
        x, y = cell_center(3, 3)
        put_frame(canvas, ctx, "light_2.png", cell_center(3, 2)[0] + CELL / 2, y, opacity=1.0)
        put_frame(canvas, ctx, "PromptArrow.png", cell_center(3, 2)[0] + 5, cell_center(3, 2)[1])

    out = {}
    bombs = {(1, 0)}
    out["main_play"] = render(ctx, [(main, 130, "screen", scores), bars(ctx, SAMPLE, COLORS, bombs),
                                    preview_row(ctx, [3, 3, 3, 0, 2, 2, 1, 0], [5, 2, 3]), hint])

    def combo_pieces(canvas):
        expl = frames["effect_eliminate_color_04_5.png"]
        x, y = cell_center(1, 0)
        put_frame(canvas, ctx, "effect_eliminate_color_04_5.png", x + 1.5 * CELL, y)
        for c in range(4, 8):
            px, py = cell_center(2, c)
            burst(["res/particle/particle_fog_2.plist", "res/particle/particle_Piece_2.plist",
                   "res/particle/particle_star_2.plist"], px, H - py, 0.25)(canvas)
        del expl

    cleared = [row[:] for row in SAMPLE]
    cleared[2] = [0] * 8
    out["main_combo"] = render(ctx, [(main, 200, "screen", scores), bars(ctx, cleared, COLORS, {(1, 0)}),
                                     preview_row(ctx, [3, 3, 3, 0, 2, 2, 1, 0], [5, 2, 3]), combo_pieces,
                                     ("res/csb/_batter_DA_XIAO.csb", 56, "center", None),
                                     ("res/csb/score.csb", 16, "center", None)])
    tutorial = [[2, 2, 0, 0, 0, 3, 3, 3], [3, 3, 3, 0, 0, 1, 0, 0]] + [[0] * 8] * 8

    def tutorial_over(canvas):
        put_frame(canvas, ctx, "res/image/mask01.png", 360, 640)
        x, y = cell_center(1, 2)
        put_frame(canvas, ctx, "res/image/finger.png", x, y, anchor=(0, 1), sc=0.4)

    out["tutorial"] = render(ctx, [(main, 130, "screen", None), bars(ctx, tutorial, [2, 4, 3, 1]),
                                   preview_row(ctx, [2, 2, 0, 0, 0, 0, 2, 2], [1, 3]), tutorial_over])
    behind = [(main, 360, "screen", scores), bars(ctx, SAMPLE, COLORS)]
    out["pause"] = render(ctx, [(main, 200, "screen", scores), bars(ctx, SAMPLE, COLORS),
                                ("res/csb/pause.csb", 16, "screen", None)])

    def over_scores(root):
        for p, t in (("nod_middle/bg/text_score_gameOver", "4096"), ("nod_middle/bg/text_best_game0ver", "4096")):
            n = root.path(p)
            n.text = t
            n.size = [fonts.measure(t), fonts.LINE_HEIGHT]

    def fireworks(canvas):
        d = particles.descriptions()["res/particle/fireworks.plist"]
        for i, (x, y) in enumerate(((170, 1060), (360, 1160), (550, 1060))):
            particles.preview_burst(canvas, d, x, H - y, 0.45, seed=i)

    # the bars are hidden once the result shows
    out["gameover_record"] = render(ctx, [(main, 360, "screen", scores), ("res/csb/GameOverLayer.csb", 50, "screen", over_scores),
                                          fireworks])
    out["continue"] = render(ctx, behind + [("res/csb/reward.csb", 140, "screen", None)])
    out["rate"] = render(ctx, behind + [("res/csb/fiveStar.csb", 325, "screen", None)])
    out["ad_break"] = render(ctx, behind + [("res/csb/ad.csb", 240, "center", None)])
    out["reward_notice"] = render(ctx, [(main, 200, "screen", scores), bars(ctx, SAMPLE, COLORS),
                                        ("res/csb/ad.csb", 60, "center", None)])
    # a gift comes with the reward notice under it
    out["gift_reward"] = render(ctx, [(main, 200, "screen", scores), bars(ctx, SAMPLE, COLORS),
                                      ("res/csb/ad.csb", 60, "center", None), ("res/csb/daoju.csb", 360, "center", None)])
    out["item_reward"] = render(ctx, [(main, 200, "screen", scores), bars(ctx, SAMPLE, COLORS),
                                      ("res/csb/daoju.csb", 180, "center", None)])
    out["feedback"] = render(ctx, behind + [("res/csb/feedback.csb", 1, "center", None)])

    def loading_at(root):
        root.path("Node_1/T2_3/LoadingBar_1").percent = 62

    out["loading"] = render(ctx, [("res/csb/loading.csb", 0, "screen", loading_at),
                                  ("res/csb/ad.csb", 0, "center", None)])
    # the warning light and the new-record banner are timeline-only files on carriers
    ctx_root = ctx.layout(main)
    apply_timeline(docs[main], ctx_root, 200)
    scores(ctx_root)
    for path, file in GUIDES[:2]:
        apply_timeline(docs[file], ctx_root.path(path), 0)
    apply_timeline(docs["res/csb/dled_llght.csb"], ctx_root.path("ZZ/FileNode_3"), 10)
    apply_timeline(docs["res/csb/NEW_RECORD.csb"], ctx_root.path("new_recoard"), 30)
    c = R.Canvas(W, H)
    c.fill(R.Mask(0, 0, W, H, 1.0), (0, 0, 0, 1))
    draw_node(c, ctx_root, (1, 0, 0, 1, 0, 0))
    bars(ctx, [[2, 2, 3, 3, 3, 1, 4, 4, 4, 4][:8]] * 9 + [[0] * 8], COLORS)(c)
    out["warning_record"] = c

    for name, canvas in out.items():
        canvas.save(os.path.join(folder, name + ".png"), opaque=True)
    # one contact sheet at half size
    names = list(out)
    cols = 4
    rows = (len(names) + cols - 1) // cols
    sheet = R.Canvas(cols * W // 2, rows * H // 2)
    for i, name in enumerate(names):
        x, y = (i % cols) * W // 2, (i // cols) * H // 2
        sheet.draw_transformed(out[name], (0.5, 0, 0, 0.5, x, y))
    sheet.save(os.path.join(folder, "contact_sheet.png"), opaque=True)
