"""Every layout file: node trees with the names the game code reads, and their timelines.

Coordinates are points, y up. Roots of 720 x 1280 are placed by the code at the visible
area's centre minus half their size; the others ("at the centre") put (0, 0) on the visible
centre. Timelines never key what the code sets itself (anchor positions, a carrier's place,
the score pop-up's own opacity, the result panel's own visibility)."""

from layoutkit import (DIGITS, FONT, WHITE_IMAGE, Button, Digits, Dim, Field, File, Node, Sprite, Text, Timeline,
                       document)
from assets import COMBO_WORDS

UI = "res/image/ui/"
BOARD_CENTER = (360, 630)
PREVIEW_Y = 195
SCREEN_CENTER = (360, 640)
UNDO_POS = (84, 1108)
TIP_POS = (636, 1108)
HEADER_POS = (360, 1110)
VEIL = 170  # opacity of the dark veil behind pop-ups


def ui(name):
    return UI + name + ".png"


class Sizes:
    """Picture sizes, for placing children in their parent picture's own space."""

    def __init__(self, pictures):
        self.pictures = pictures

    def __call__(self, name):
        c = self.pictures[ui(name) if not name.startswith("res/") else name]
        return c.w, c.h


def panel_center(size, titled=True):
    """Where a panel picture's body centre lies in its own node space (from the bottom)."""
    w, h = size
    top = 34 if titled else 0
    return w / 2, h - top - (h - top - 10) / 2


def panel_sprite(picture, sizes, pos=(0, 0), titled=True, children=None, name="panel"):
    """A panel picture placed so that its body is centred on `pos`."""
    w, h = sizes(picture)
    cx, cy = panel_center((w, h), titled)
    return Sprite(name, ui(picture), [pos[0], pos[1] + h / 2 - cy], children=children)


# --- The game screen ----------------------------------------------------------------------


def main_layout(sizes):
    hw, hh = sizes("header_panel")
    sw, sh = sizes("score_board")
    bw, bh = sizes("best_pill")
    ux, uy = sizes("btn_undo")

    def aid(name, image, pos, count_name, video_name):
        bx, by = ux * 0.5 + 36, uy - 22
        return Button(name, ui(image), list(pos), visible=False, children=[
            Sprite("badge", ui("badge_count"), [bx, by]),
            Digits(count_name, "3", [bx, by - 1], scale=0.46),
            Sprite(video_name, ui("badge_video"), [bx, by], visible=False),
        ])

    zz = Node("ZZ", [0, 0], children=[
        Sprite("tray", ui("preview_tray"), [360, PREVIEW_Y]),
        Sprite("board", ui("board_frame"), list(BOARD_CENTER)),
        # Above the board's art: the bars pushed in from below, the band and the ghost live here.
        Node("board_up", [0, 0]),
        Sprite("board_dim", WHITE_IMAGE, list(BOARD_CENTER), size=[600, 750], color=[8, 8, 28], opacity=0),
        File("FileNode_3", "res/csb/dled_llght.csb", list(BOARD_CENTER)),
        Sprite("backGround2_26", ui("header_panel"), list(HEADER_POS), children=[
            Sprite("scoreBoard_28", ui("score_board"), [hw / 2, hh - 75], children=[
                Digits("text_score", "0", [sw / 2, 50], scale=1.05),
            ]),
        ]),
        aid("btn_return", "btn_undo", UNDO_POS, "text_return_num", "return_video_img"),
        aid("btn_tip", "btn_tip", TIP_POS, "text_tip_num", "tip_video_img"),
        File("tip_return", "res/csb/_BACK.csb", list(UNDO_POS)),
        File("tip_tips", "res/csb/_TIPS.csb", list(TIP_POS)),
        Node("top_center", [360, 1280], children=[
            Sprite("Sprite_12", ui("best_pill"), [0, -46], children=[
                Digits("text_best", "0", [190, bh / 2 + 2], scale=0.62),
                Sprite("shine", ui("sparkle"), [32, bh - 14], scale=0.0),
            ]),
        ]),
        Node("top_right", [720, 1280], children=[
            Button("btn_pause", ui("btn_pause"), [-64, -52]),
        ]),
    ])
    root = Node("Scene", [0, 0], size=[720, 1280], children=[
        Sprite("bg", ui("bg_game"), list(SCREEN_CENTER)),
        Node("top_left", [0, 1280]),
        Node("top_right", [720, 1280]),
        Node("top_center", [360, 1280]),
        Node("bottom_left", [0, 0]),
        Node("Lower_middle", [360, 0]),
        Node("bottom_right", [720, 0]),
        Node("board_center", list(BOARD_CENTER)),
        Node("pre_block_position", [360, PREVIEW_Y]),
        zz,
        File("new_recoard", "res/csb/NEW_RECORD.csb", [360, 1150]),
    ])
    tl = Timeline(360)
    # 0..130: the screen opens; the aid buttons appear (no code shows them otherwise)
    tl.track("ZZ/backGround2_26", "position", [(0, [HEADER_POS[0], HEADER_POS[1] + 260], "cubicOut"), (24, list(HEADER_POS))])
    tl.track("ZZ/backGround2_26", "opacity", [(0, 0), (14, 255)])
    tl.track("ZZ/top_center/Sprite_12", "scale", [(0, 0.0), (10, 0.0, "cubicOut"), (22, 1.1, "cubicInOut"), (28, 1.0)])
    tl.track("ZZ/top_right/btn_pause", "scale", [(0, 0.0), (16, 0.0, "cubicOut"), (28, 1.12, "cubicInOut"), (34, 1.0)])
    for path, start in (("ZZ/btn_return", 40), ("ZZ/btn_tip", 46)):
        tl.track(path, "visible", [(0, False), (start, True)])
        tl.track(path, "scale", [(0, 0.2), (start, 0.2, "cubicOut"), (start + 12, 1.14, "cubicInOut"), (start + 20, 1.0)])
    tl.track("ZZ/tray", "opacity", [(0, 0), (20, 255)])
    # 130..300 (looping): the crown of the best score glints now and then
    # (posed 20 times a second: a board at rest redraws only that often while it shows)
    tl.stepped_track("ZZ/top_center/Sprite_12/shine", "scale",
                     [(0, 0.0), (150, 0.0, "cubicOut"), (162, 0.9, "cubicIn"), (176, 0.0), (236, 0.0, "cubicOut"),
                      (248, 0.7, "cubicIn"), (262, 0.0)], 0, 300, 3)
    tl.stepped_track("ZZ/top_center/Sprite_12/shine", "rotation", [(130, 0), (300, 180)], 0, 300, 3)
    # 300..360: the game is over; the board darkens
    tl.track("ZZ/board_dim", "opacity", [(0, 0), (300, 0, "cubicOut"), (330, 150), (360, 150)])
    tl.anim("open", 0, 130).anim("idle", 130, 300).anim("over", 300, 360)
    return document(root, tl)


def guide_layout(sizes):
    """The attention pulse on an aid button: a ring and a tapping hand, looping 0..90."""
    root = Node("guide", [0, 0], children=[
        Sprite("ring", ui("glow_ring"), [0, 0]),
        Sprite("hand", "res/image/finger.png", [14, -14], anchor=[0, 1], scale=0.36),
    ])
    tl = Timeline(90)
    tl.track("", "visible", [(0, False), (1, True)])
    tl.track("ring", "scale", [(0, 0.8), (1, 0.8, "cubicInOut"), (45, 1.08, "cubicInOut"), (90, 0.8)])
    tl.track("ring", "opacity", [(0, 255), (45, 110), (90, 255)])
    tl.track("hand", "position", [(0, [30, -30]), (1, [30, -30], "cubicIn"), (18, [10, -10], "cubicOut"),
                                  (34, [30, -30]), (90, [30, -30])])
    tl.track("hand", "scale", [(0, 0.36), (18, 0.32), (34, 0.36)])
    tl.anim("guide", 0, 90)
    return document(root, tl)


def alarm_layout(sizes):
    root = Node("alarm", [0, 0], children=[Sprite("light", ui("warning_frame"), [0, 0], opacity=0)])
    tl = Timeline(80)
    tl.track("", "visible", [(0, False), (1, True), (80, False)])
    tl.track("light", "opacity", [(0, 0), (1, 0), (10, 255), (24, 50), (36, 255), (50, 50), (62, 220), (79, 0)])
    return document(root, tl)


def new_record_layout(sizes):
    sparks = [(-210, 30, 0.9), (205, 40, 0.8), (-120, -50, 0.6), (140, -45, 0.7), (0, 70, 0.6)]
    root = Node("record", [0, 0], children=[
        Sprite("rays", ui("rays_gold"), [0, 0], opacity=0, scale=0.8),
        Sprite("ribbon", ui("ribbon_record"), [0, 0], scale=0.0),
    ] + [Sprite("spark_%d" % (i + 1), ui("sparkle"), [x, y], scale=0.0) for i, (x, y, s) in enumerate(sparks)])
    tl = Timeline(115)
    tl.track("", "visible", [(0, False), (1, True), (115, False)])
    tl.track("ribbon", "scale", [(0, 0.0), (1, 0.0, "cubicOut"), (12, 1.2, "cubicInOut"), (18, 1.0), (92, 1.0, "cubicIn"),
                                 (112, 0.5)])
    tl.track("ribbon", "opacity", [(0, 255), (96, 255), (112, 0)])
    tl.track("rays", "opacity", [(0, 0), (1, 0), (14, 230), (88, 230), (110, 0)])
    tl.track("rays", "rotation", [(0, 0), (115, 100)])
    for i, (x, y, s) in enumerate(sparks):
        t0 = 6 + i * 7
        tl.track("spark_%d" % (i + 1), "scale", [(0, 0.0), (t0, 0.0, "cubicOut"), (t0 + 12, s * 1.5, "cubicIn"),
                                                 (t0 + 26, 0.0), (t0 + 40, 0.0, "cubicOut"), (t0 + 52, s, "cubicIn"),
                                                 (t0 + 66, 0.0)])
        tl.track("spark_%d" % (i + 1), "rotation", [(0, 0), (115, 160 + 40 * i)])
    return document(root, tl)


# --- Pop-ups ------------------------------------------------------------------------------


def screen_veil():
    return Sprite("mask", WHITE_IMAGE, list(SCREEN_CENTER), size=[1600, 2600], color=[10, 10, 34], opacity=0,
                  visible=False)


def veil_keys(tl, path, shows):
    """A veil that fades in over each (start, full, fade, gone) span; it stays shown when the
    span ends without a fade (fade == gone), and is hidden from `gone` otherwise."""
    vis, op = {0: False}, {0: 0}
    for a, b, c, d in shows:
        vis[a] = True
        op[a] = 0
        op[b] = VEIL
        op[c] = VEIL
        if d != c:
            op[d] = 0
            vis[d] = False
    tl.track(path, "visible", sorted(vis.items()))
    tl.track(path, "opacity", sorted(op.items()))


def pause_layout(sizes):
    nod = Node("nod_middle", list(SCREEN_CENTER), visible=False, children=[
        panel_sprite("panel_pause", sizes),
        Button("btn_sound", "volume_off.png", [-88, 110]),
        Button("btn_music", "music_off.png", [88, 110]),
        Button("btn_close", ui("btn_resume"), [0, -40]),
        Button("btn_restart", ui("btn_restart_orange"), [0, -158]),
    ])
    root = Node("pause", [0, 0], size=[720, 1280], children=[screen_veil(), nod])
    tl = Timeline(16)
    veil_keys(tl, "mask", [(1, 10, 16, 16)])
    tl.track("nod_middle", "visible", [(0, False), (1, True)])
    tl.track("nod_middle", "scale", [(0, 0.3), (1, 0.3, "cubicOut"), (11, 1.06, "cubicInOut"), (16, 1.0)])
    tl.anim("open", 0, 16)
    return document(root, tl)


RIBBON_GAP = 8
RECORD_BOUNCE = 1.2


def game_over_layout(sizes):
    w, h = sizes("panel_over")
    cx, cy = panel_center((w, h))
    # the record ribbon stacks above the panel's title ribbon, clear of it even at the top of
    # its bounce
    panel_top = 40 + h - cy
    record_y = panel_top + RIBBON_GAP + sizes("ribbon_record")[1] / 2 * RECORD_BOUNCE
    nod = Node("nod_middle", list(SCREEN_CENTER), visible=False, children=[
        Sprite("glow", ui("rays_gold"), [0, record_y], visible=False, scale=1.1),
        panel_sprite("panel_over", sizes, (0, 40), name="bg", children=[
            Digits("text_score_gameOver", "0", [cx, cy + 110], scale=1.5),
            Digits("text_best_game0ver", "0", [cx, cy - 20], scale=1.0),
        ]),
        Sprite("record", ui("ribbon_record"), [0, record_y], visible=False),
        Button("btn_restart", ui("btn_restart_green"), [0, -140]),
        Button("btn_rank", ui("btn_rank"), [-150, -345]),
        Button("btn_star", ui("btn_star"), [0, -345]),
        Button("btn_share", ui("btn_share"), [150, -345]),
        Node("nod_particle1", [-190, 420]),
        Node("nod_particle2", [0, 520]),
        Node("nod_particle3", [190, 420]),
    ])
    root = Node("GameOver", [0, 0], size=[720, 1280], children=[screen_veil(), nod])
    tl = Timeline(50)
    veil_keys(tl, "mask", [(1, 10, 16, 16), (17, 26, 50, 50)])
    tl.track("nod_middle", "visible", [(0, False), (1, True)])
    top = [SCREEN_CENTER[0], SCREEN_CENTER[1] + 900]
    settle = [SCREEN_CENTER[0], SCREEN_CENTER[1] - 18]
    tl.track("nod_middle", "position", [(0, top), (1, top, "cubicOut"), (12, settle, "cubicInOut"), (16, list(SCREEN_CENTER)),
                                        (17, top, "cubicOut"), (29, settle, "cubicInOut"), (33, list(SCREEN_CENTER))])
    # 17..50: the new-record result adds the ribbon and a turning glow
    for part in ("nod_middle/record", "nod_middle/glow"):
        tl.track(part, "visible", [(0, False), (17, True)])
    tl.track("nod_middle/record", "scale", [(0, 0.0), (32, 0.0, "cubicOut"), (41, RECORD_BOUNCE, "cubicInOut"), (46, 1.0)])
    tl.track("nod_middle/glow", "opacity", [(0, 0), (30, 0), (44, 230)])
    tl.track("nod_middle/glow", "rotation", [(0, 0), (17, 0), (50, 45)])
    tl.anim("result", 0, 16).anim("record", 17, 50)
    return document(root, tl)


COUNT_FROM = 5
TICK_START = 15
TICK = 60


def continue_layout(sizes):
    w, h = sizes("timer_fill")
    digits = [Digits("num_%d" % n, str(n), [0, 112], scale=1.6, visible=False) for n in range(COUNT_FROM, -1, -1)]
    node2 = Node("Node_2", [0, 0], children=[
        panel_sprite("panel_continue", sizes),
        Sprite("clock", ui("clock_disc"), [0, 110]),
    ] + digits + [
        Sprite("timer_bg", ui("timer_bg"), [0, -30]),
        Sprite("timer_fill", ui("timer_fill"), [-w / 2, -30], anchor=[0, 0.5]),
        Button("btn_rewarded", ui("btn_continue"), [0, -160]),
        Button("btn_close", ui("btn_close"), [250, 268]),
    ])
    root = Node("Continue", [0, 0], size=[720, 1280], children=[
        screen_veil(),
        Node("Node_1", list(SCREEN_CENTER), visible=False, children=[node2]),
    ])
    end = 375
    over = end - 1
    tl = Timeline(385)
    veil_keys(tl, "mask", [(1, 10, 375, 385)])
    tl.track("Node_1", "visible", [(0, False), (1, True), (385, False)])
    tl.track("Node_1", "scale", [(0, 0.3), (1, 0.3, "cubicOut"), (12, 1.06, "cubicInOut"), (18, 1.0), (375, 1.0, "cubicIn"),
                                 (385, 0.2)])
    # one number per second, each with a tick event
    for i, n in enumerate(range(COUNT_FROM, -1, -1)):
        a = TICK_START + i * TICK
        b = a + TICK if n > 0 else 386
        path = "Node_1/Node_2/num_%d" % n
        keys = [(0, False), (a, True)]
        if b <= 385:
            keys.append((b, False))
        tl.track(path, "visible", keys)
        tl.track(path, "scale", [(0, 2.2), (a, 2.2, "cubicOut"), (a + 9, 1.6)])
        tl.event(a, "time_count", path)
    tl.track("Node_1/Node_2/timer_fill", "scale", [(0, [1, 1]), (TICK_START, [1, 1]), (over, [0.02, 1]), (385, [0.02, 1])])
    tl.track("Node_1/Node_2/clock", "rotation", [(0, 0), (TICK_START, 0), (TICK_START + 4, -6), (TICK_START + 8, 0),
                                                 (TICK_START + 60, 0), (TICK_START + 64, 6), (TICK_START + 68, 0)])
    tl.event(over, "countOver")
    tl.event(385, "continue_popout")
    tl.anim("countdown", 0, 375).anim("close", 375, 385)
    return document(root, tl)


GIFT_MEDAL_Y = 150  # the reward notice's gift medal, on its panel's top edge


def item_reward_layout(sizes):
    # The gift comes with the reward notice under it: its medal and "+1" sit on the notice's
    # medal, above the notice's text.
    groups = [("item_return", "medal_undo", "+3", 60), ("item_tip", "medal_tip", "+5", 60),
              ("item_gift", "medal_gift", "+1", GIFT_MEDAL_Y)]
    children = [Sprite("rays", ui("rays_gold"), [0, 60], opacity=0)]
    for name, medal, text, y in groups:
        children.append(Node(name, [0, y], visible=False, children=[
            Sprite("icon", ui(medal), [0, 0]),
            Digits("num", text, [52, -58], scale=1.1, color=[255, 230, 140]),
        ]))
    root = Node("ItemReward", [0, 0], children=children)
    tl = Timeline(450)
    op = [(0, 0)]
    rays = []
    for k, (name, medal, text, y) in enumerate(groups):
        s = 150 * k
        tl.track(name, "visible", [(0, False), (s + 1, True), (s + 150, False)])
        tl.track(name, "scale", [(0, 0.2), (s + 1, 0.2, "cubicOut"), (s + 12, 1.15, "cubicInOut"), (s + 18, 1.0),
                                 (s + 108, 1.0, "cubicIn"), (s + 145, 0.6)])
        tl.track(name, "position", [(0, [0, y]), (s + 108, [0, y], "cubicIn"), (s + 145, [0, y + 240])])
        tl.track(name, "opacity", [(0, 255), (s + 112, 255), (s + 145, 0)])
        op += [(s + 1, 0), (s + 12, 210), (s + 108, 210), (s + 140, 0)]
        rays += [(s, [0, rays[-1][1][1] if rays else y]), (s + 1, [0, y])]
    tl.track("rays", "opacity", op)
    tl.track("rays", "position", rays)
    tl.track("rays", "rotation", [(0, 0), (450, 240)])
    tl.anim("return", 0, 150).anim("tip", 150, 300).anim("gift", 300, 450)
    return document(root, tl)


COMBO_Y = 250


def combo_layout(sizes):
    children = []
    for k, word in enumerate(COMBO_WORDS, start=1):
        parts = [Sprite("word", ui("combo_%d" % k), [0, 0])]
        if k >= 2:
            parts.append(Digits("times", "x%d" % k, [0, -64], scale=0.9, color=[255, 236, 150]))
        children.append(Node("combo_%d" % k, [0, COMBO_Y], visible=False, children=parts))
    root = Node("Combo", [0, 0], children=children)
    tl = Timeline(400)
    for k in range(1, 11):
        s = (k - 1) * 40
        e = 400 if k == 10 else s + 39
        path = "combo_%d" % k
        tl.track(path, "visible", [(0, False), (max(1, s), True), (e, False)])
        tl.track(path, "scale", ([(0, 2.0)] if s else []) + [(s, 2.0, "cubicOut"), (s + 7, 0.92, "cubicInOut"),
                                                             (s + 11, 1.0), (e - 9, 1.0, "cubicIn"), (e, 1.15)])
        tl.track(path, "opacity", ([(0, 0)] if s else []) + [(s, 0), (s + 5, 255), (e - 9, 255), (e, 0)])
        tl.track(path, "position", [(0, [0, COMBO_Y]), (s + 11, [0, COMBO_Y], "cubicIn"), (e, [0, COMBO_Y + 50])])
        tl.anim("combo%d" % k, s, e)
    return document(root, tl)


def score_layout(sizes):
    root = Node("ScorePop", [0, 0], children=[
        Digits("BitmapFontLabel_1", "0", [0, 20], scale=1.0, color=[255, 228, 120]),
    ])
    tl = Timeline(60)
    tl.track("BitmapFontLabel_1", "position", [(0, [0, -10], "cubicOut"), (60, [0, 110])])
    tl.track("BitmapFontLabel_1", "scale", [(0, 0.5, "cubicOut"), (8, 1.3, "cubicInOut"), (14, 1.0)])
    tl.track("BitmapFontLabel_1", "opacity", [(0, 255), (38, 255), (60, 0)])
    tl.anim("pop", 0, 60)
    return document(root, tl)


def ad_layout(sizes):
    nw, nh = sizes("panel_notice")
    node1 = Node("Node_1", [0, 0], visible=False, children=[
        panel_sprite("panel_notice", sizes, (0, 0), titled=False),
        Sprite("gift", ui("medal_gift"), [0, 150]),
        Text("textTip", "Great! This is the reward you won.", [0, -40], (480, 150), 32),
    ])
    node_ad = Node("Node_ad", [0, 0], visible=False, children=[
        panel_sprite("panel_ad", sizes, (0, 0)),
        Sprite("tv", ui("medal_tv"), [0, 30]),
        Text("text_ad", "A short ad plays next.", [0, -84], (460, 50), 28),
        Sprite("dot_1", ui("dot"), [-30, -124]),
        Sprite("dot_2", ui("dot"), [0, -124]),
        Sprite("dot_3", ui("dot"), [30, -124]),
    ])
    root = Node("AdNotice", [0, 0], children=[Dim("mask", 0, False), node1, node_ad])
    tl = Timeline(275)
    veil_keys(tl, "mask", [(1, 12, 182, 199), (201, 212, 262, 275)])
    tl.track("Node_1", "visible", [(0, False), (1, True), (200, False)])
    tl.track("Node_1", "scale", [(0, 0.3), (1, 0.3, "cubicOut"), (12, 1.08, "cubicInOut"), (18, 1.0), (178, 1.0, "cubicIn"),
                                 (198, 0.4)])
    tl.track("Node_1", "opacity", [(0, 255), (182, 255), (198, 0)])
    tl.track("Node_1/gift", "rotation", [(0, 0), (20, -8, "cubicInOut"), (34, 8, "cubicInOut"), (48, 0)])
    tl.track("Node_ad", "visible", [(0, False), (201, True), (275, False)])
    tl.track("Node_ad", "scale", [(0, 0.3), (201, 0.3, "cubicOut"), (212, 1.08, "cubicInOut"), (218, 1.0), (262, 1.0, "cubicIn"),
                                  (274, 0.3)])
    for i in range(3):
        keys = [(0, 1.0)]
        for start in range(214 + i * 8, 262, 24):
            keys += [(start, 1.0, "cubicOut"), (start + 6, 1.5, "cubicIn"), (start + 12, 1.0)]
        tl.track("Node_ad/dot_%d" % (i + 1), "scale", keys)
    tl.event(270, "adBreakPlayOver")
    tl.anim("reward", 0, 200).anim("adBreak", 201, 275)
    return document(root, tl)


def rate_layout(sizes):
    xs = [-208, -104, 0, 104, 208]
    stars = [Button("Button_%d" % (j + 1), ui("star_off"), [x, 10], children=[
        Sprite("on", ui("star_on"), [46, 46], visible=False)]) for j, x in enumerate(xs)]
    node2 = Node("Node_2", [0, 0], children=[
        panel_sprite("panel_rate", sizes),
        Text("text_fivestar", "Enjoying the game? Tap a star to rate it!", [0, 140], (480, 110), 30),
    ] + stars + [
        Button("btn_rate_fivestar", ui("btn_rate"), [0, -150]),
        Button("btn_close_fivestar", ui("btn_close"), [262, 232]),
    ])
    root = Node("Rate", [0, 0], size=[720, 1280], children=[
        screen_veil(),
        Node("Node_1", list(SCREEN_CENTER), visible=False, children=[node2]),
    ])
    tl = Timeline(370)
    veil_keys(tl, "mask", [(1, 12, 350, 370)])
    tl.track("Node_1", "visible", [(0, False), (1, True), (370, False)])
    tl.track("Node_1", "scale", [(0, 0.3), (1, 0.3, "cubicOut"), (14, 1.06, "cubicInOut"), (20, 1.0), (350, 1.0, "cubicIn"),
                                 (368, 0.3)])
    # the stars light up in turn once while the pop-up opens, then wait for a choice; frames
    # 305, 315, 325, 335 and 345 hold five, one, two, three and four lit stars
    for j in range(1, 6):
        path = "Node_1/Node_2/Button_%d/on" % j
        t0 = 30 + 8 * j
        keys = [(0, False), (t0, True), (80, False), (305, True)]
        for k, frame in enumerate((310, 320, 330, 340), start=1):
            keys.append((frame, j <= k))
        tl.track(path, "visible", keys)
        tl.track(path, "scale", [(0, 1.0), (t0, 1.35, "cubicOut"), (t0 + 8, 1.0)])
    tl.anim("1", 310, 315).anim("2", 320, 325).anim("3", 330, 335).anim("4", 340, 345)
    tl.anim("pop", 350, 370).anim("show", 0, 300)
    return document(root, tl)


def feedback_layout(sizes):
    star_xs = [-120, -60, 0, 60, 120]
    stars = Node("stars", [0, 296], children=[
        Sprite("star_%d" % (j + 1), ui("star_off"), [x, 0], scale=0.55, children=[
            Sprite("on", ui("star_on"), [46, 46])]) for j, x in enumerate(star_xs)])
    node_bg = Node("Node_bg", [0, 0], children=[
        panel_sprite("panel_feedback", sizes),
        stars,
        Text("text_title", "How can we make the game better?", [0, 236], (520, 44), 26),
        Node("Node_head", [0, 0], children=[Button("Button_1", ui("btn_close"), [272, 352])]),
        Node("Node_sug", [0, 70], children=[
            Sprite("box", ui("field_big"), [0, 0]),
            Field("TextField_1", "Your comments", [0, 0], (490, 196), 26, (60, 52, 90), 500),
        ]),
        Node("Node_add", [0, -120], children=[
            Sprite("box", ui("field_small"), [0, 0]),
            Field("TextField_1_0", "E-mail (optional)", [0, 0], (490, 56), 26, (60, 52, 90), 100),
        ]),
        Button("Button_send", ui("btn_send"), [0, -262], disabled=ui("btn_send_off"), enabled=False),
    ])
    root = Node("Feedback", [0, 0], children=[
        Dim("mask", VEIL, True),
        Node("ScrollView_1", [0, 0], children=[node_bg]),
        Node("Node_suc", [0, 0], visible=False, children=[
            Sprite("ribbon", ui("ribbon_thanks"), [0, 70]),
            Sprite("check", ui("medal_check"), [0, -70]),
        ]),
    ])
    tl = Timeline(70)
    # frames 0..4: the rating chosen, one to five stars
    for j in range(1, 6):
        tl.track("ScrollView_1/Node_bg/stars/star_%d/on" % j, "visible", [(f, j <= f + 1) for f in range(5)])
    # 10..70 "suc": the form gives way to a thank-you
    tl.track("ScrollView_1", "opacity", [(0, 255), (10, 255), (20, 0)])
    tl.track("Node_suc", "visible", [(0, False), (10, True)])
    tl.track("Node_suc", "scale", [(0, 0.3), (10, 0.3, "cubicOut"), (20, 1.1, "cubicInOut"), (26, 1.0)])
    tl.track("Node_suc", "opacity", [(0, 255), (56, 255), (70, 0)])
    tl.track("mask", "opacity", [(0, VEIL), (56, VEIL), (70, 0)])
    tl.anim("suc", 10, 70)
    for f in range(5):
        tl.anim("stars%d" % (f + 1), f, f)
    return document(root, tl)


def loading_layout(sizes):
    fw, fh = sizes("loading_frame")
    root = Node("Loading", [0, 0], size=[720, 1280], children=[
        Sprite("bg", ui("bg_game"), list(SCREEN_CENTER)),
        Node("top_left", [0, 1280]),
        Node("top_right", [720, 1280]),
        Node("top_center", [360, 1280]),
        Node("bottom_left", [0, 0]),
        Node("bottom_right", [720, 0]),
        Sprite("logo", ui("logo"), [360, 790]),
        Node("Node_1", [360, 330], children=[
            Sprite("T2_3", ui("loading_frame"), [0, 0], children=[
                node_progress("LoadingBar_1", ui("loading_fill"), [fw / 2, fh - 24]),
            ]),
            Sprite("loading_text", ui("loading_text"), [0, 64]),
        ]),
    ])
    tl = Timeline(60)
    tl.track("Node_1/loading_text", "opacity", [(0, 255), (30, 120), (60, 255)])
    tl.anim("pulse", 0, 60)
    return document(root, tl)


def node_progress(name, image, pos):
    from layoutkit import node
    return node("ProgressBar", name, None, image=image, percent=0, direction="leftToRight", position=pos)


LAYOUTS = {
    "res/csb/Zelvonic.csb": main_layout,
    "res/csb/pause.csb": pause_layout,
    "res/csb/GameOverLayer.csb": game_over_layout,
    "res/csb/reward.csb": continue_layout,
    "res/csb/daoju.csb": item_reward_layout,
    "res/csb/_batter_DA_XIAO.csb": combo_layout,
    "res/csb/ad.csb": ad_layout,
    "res/csb/fiveStar.csb": rate_layout,
    "res/csb/feedback.csb": feedback_layout,
    "res/csb/NEW_RECORD.csb": new_record_layout,
    "res/csb/_TIPS.csb": guide_layout,
    "res/csb/_BACK.csb": guide_layout,
    "res/csb/dled_llght.csb": alarm_layout,
    "res/csb/score.csb": score_layout,
    "res/csb/loading.csb": loading_layout,
}
