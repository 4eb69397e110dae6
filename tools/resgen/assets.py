"""The list of every picture the generator makes, by resource path, and the sprite sheets."""

import art_blocks as B
import art_ui as U
import icons as I
import lettering as L
import raster as R
from palette import BLUE, GREEN, ORANGE, PURPLE, RED, WHITE, GOLD, INK, PANEL

UI = "res/image/ui/"

# Words of the combo banner, one per 40-frame segment, and their two-colour fills.
COMBO_WORDS = ["NICE!", "GOOD!", "GREAT!", "SUPER!", "COOL!", "AWESOME!", "EXCELLENT!", "AMAZING!",
               "INCREDIBLE!", "UNBELIEVABLE!"]
COMBO_COLORS = [("#ffffff", "#9ee7ff"), ("#ffffff", "#a8f5a2"), ("#fff8c0", "#ffc93c"), ("#fff1c0", "#ff9f2e"),
                ("#e6fbff", "#5fd0ff"), ("#fff0f8", "#ff7ac0"), ("#fff6c8", "#ffb020"), ("#f6eaff", "#b884ff"),
                ("#fff2d0", "#ff7a3c"), ("#ffffff", "#ff5a5a")]


def _panel_with_labels(w, h, title, labels=(), base=PANEL):
    """A panel with baked captions; label y is measured up from the body's centre."""
    c = U.panel(w, h, title, base)
    top = 34 if title else 0
    body_center = top + h / 2
    for text, y_up, cap, color in labels:
        L.draw_text(c, text, w / 2, body_center - y_up - cap / 2, cap, color, INK, 3.5)
    return c


def _crowned_best():
    c = R.Canvas(150, 40)
    U._icon(c, I.crown(20, 20, 34), GOLD, dy=2)
    L.draw_text(c, "BEST", 88, 11, 20, GOLD, INK, 3.5)
    return c


def _dot():
    c = R.Canvas(22, 22)
    c.fill(R.circle(11, 11, 10), INK)
    c.fill(R.circle(11, 11, 7), WHITE)
    return c


def ui_pictures():
    """File pictures used by the layouts: name -> maker."""
    p = {
        "bg_game": U.background,
        "board_frame": U.board_frame,
        "preview_tray": U.preview_tray,
        "header_panel": U.header_panel,
        "score_board": U.score_board,
        "best_pill": U.best_pill,
        "btn_pause": lambda: U.round_button(96, BLUE, I.pause),
        "btn_undo": lambda: U.round_button(112, ORANGE, I.undo),
        "btn_tip": lambda: U.round_button(112, GREEN, I.bulb),
        "badge_count": lambda: U.badge(RED, 44),
        "badge_video": lambda: U.video_badge(44),
        "glow_ring": U.glow_ring,
        "warning_frame": U.warning_frame,
        "sparkle": U.sparkle,
        "rays_gold": lambda: U.rays(440),
        "ribbon_record": lambda: U.ribbon("NEW RECORD!", 42, RED),
        "ribbon_thanks": lambda: U.ribbon("THANK YOU!", 42, GREEN),
        # pause menu
        "panel_pause": lambda: U.panel(540, 500, "PAUSED"),
        "btn_resume": lambda: U.pill_button(380, 96, GREEN, "RESUME", I.play),
        "btn_restart_orange": lambda: U.pill_button(380, 96, ORANGE, "RESTART", I.restart),
        # result panel
        "panel_over": lambda: _panel_with_labels(580, 560, "GAME OVER", [("SCORE", 182, 24, GOLD), ("BEST", 40, 22, GOLD)]),
        "btn_restart_green": lambda: U.pill_button(380, 100, GREEN, "PLAY AGAIN", I.restart),
        "btn_rank": lambda: U.round_button(104, BLUE, I.podium),
        "btn_star": lambda: U.round_button(104, ORANGE, I.star),
        "btn_share": lambda: U.round_button(104, PURPLE, I.share),
        # continue offer
        "panel_continue": lambda: _panel_with_labels(560, 540, "CONTINUE?", [("KEEP YOUR SCORE!", -68, 22, WHITE)]),
        "clock_disc": U.clock_disc,
        "timer_bg": U.timer_bar_bg,
        "timer_fill": U.timer_bar_fill,
        "btn_continue": lambda: U.pill_button(400, 100, GREEN, "CONTINUE", I.video),
        "btn_close": lambda: U.round_button(76, RED, I.close),
        # reward and notices
        "medal_undo": lambda: U.medallion(150, ORANGE, I.undo),
        "medal_tip": lambda: U.medallion(150, GREEN, I.bulb),
        "medal_gift": lambda: U.medallion(150, PURPLE, I.gift),
        "medal_tv": lambda: U.medallion(132, BLUE, I.tv),
        "medal_check": lambda: U.medallion(132, GREEN, I.check),
        "panel_notice": lambda: U.panel(560, 300, None),
        "panel_ad": lambda: U.panel(540, 330, "AD BREAK"),
        "dot": _dot,
        # rating and feedback
        "panel_rate": lambda: U.panel(580, 500, "RATE US"),
        "star_on": lambda: U.star_picture(True, 92),
        "star_off": lambda: U.star_picture(False, 92),
        "btn_rate": lambda: U.pill_button(300, 92, GREEN, "RATE", I.star),
        "panel_feedback": lambda: U.panel(600, 740, "FEEDBACK"),
        "field_big": lambda: U.field_box(520, 220),
        "field_small": lambda: U.field_box(520, 72),
        "btn_send": lambda: U.pill_button(300, 92, GREEN, "SEND", I.mail),
        "btn_send_off": lambda: U.disabled(U.pill_button(300, 92, GREEN, "SEND", I.mail)),
        # loading screen
        "logo": U.logo,
        "loading_frame": U.loading_frame,
        "loading_fill": U.loading_fill,
        "loading_text": lambda: L.title_canvas("LOADING...", 28, WHITE, INK, 4.5, (0, 0, 0.1, 0.4), 3),
    }
    for k, word in enumerate(COMBO_WORDS, start=1):
        top, bottom = COMBO_COLORS[k - 1]
        p["combo_%d" % k] = (lambda w=word, t=top, b=bottom: U.combo_word(w, (R.hex_color(t), R.hex_color(b))))
    return {UI + name + ".png": fn for name, fn in p.items()}


def plain_pictures():
    """Pictures the game code names by file."""
    return {
        "res/image/white.png": B.white,
        "res/image/finger.png": U.finger,
        "res/image/mask01.png": lambda: U.tutorial_mask([0, 1]),
        "res/image/mask02.png": lambda: U.tutorial_mask([3]),
        "res/image/blow_box.png": B.blow_box,
        # the web page's home-screen icons (beside the page, not in the game's data)
        "res/image/app/icon_192.png": lambda: U.app_icon(192),
        "res/image/app/icon_512.png": lambda: U.app_icon(512),
        "res/image/app/icon_maskable_192.png": lambda: U.app_icon(192, maskable=True),
        "res/image/app/icon_maskable_512.png": lambda: U.app_icon(512, maskable=True),
    }


def kuai_frames():
    frames = []
    for w in range(1, 5):
        for c in range(1, 6):
            frames.append(("block%d_%d.png" % (w, c), lambda w=w, c=c: B.bar(w, c)))
        frames.append(("boom_%d.png" % w, lambda w=w: B.bomb_bar(w)))
        frames.append(("light_%d.png" % w, lambda w=w: B.light(w)))
    frames.append(("PromptArrow.png", B.prompt_arrow))
    return frames


def switch_frames():
    """The pause menu's switch pictures, named by the code."""
    return [
        ("volume_off.png", lambda: U.round_button(116, BLUE, I.speaker)),
        ("volume_no.png", lambda: U.round_button(116, (0.45, 0.48, 0.62, 1.0), I.speaker_off)),
        ("music_off.png", lambda: U.round_button(116, PURPLE, I.note)),
        ("music_no.png", lambda: _music_no()),
    ]


def _music_no():
    c = U.round_button(116, (0.45, 0.48, 0.62, 1.0), I.note)
    U._icon(c, I.slash(58, 57, 116 * 0.62), WHITE, shadow=False)
    return c


def ui_sheet_frames():
    return [
        ("ui_star.png", lambda: U.star_picture(True, 48)),
        ("ui_video.png", lambda: U.video_badge(40)),
        ("ui_sparkle.png", lambda: U.sparkle(32)),
    ]


# Preloaded sheets that no code reads frames from: each gets a few sparkle frames of its own
# name, all in one shared texture.
SMALL_SHEETS = ["effect_eliminate_%s" % s for s in
                ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                 "2_1", "2_2", "3_1", "3_2", "4_1", "4_2", "5_1", "5_2"]]


def sparkle_frames():
    cols = [(1.0, 1.0, 0.85), (1.0, 0.85, 0.5), (0.75, 0.9, 1.0), (1.0, 0.7, 0.9)]
    return [U.sparkle(40, col) for col in cols]
