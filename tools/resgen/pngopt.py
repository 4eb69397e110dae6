"""Makes the drawn PNGs small for the web game's download. Every picture is recompressed without
loss by Debian's zopflipng (the filters its trials find best, zopfli's deflate); the pictures in
QUANTISED are first reduced to a palette of at most 256 colours with transparency by Debian's
pngquant, where the game's screenshots at the same seed and time show no difference (the PSNRs
measured on them are in tools/README.md).

Both tools give the same bytes for the same input; pngquant runs on one thread all the same, so
that no thread count can change what it picks.
"""

from array import array
import math
import os
import shutil
import subprocess
import tempfile

# Quantised pictures and the least PSNR (dB) their pixels keep against the drawn ones, measured
# on premultiplied RGBA as the renderer blends it, in whole dB below what pngquant gives today;
# the resources check holds them to it. Left out: the pictures a palette does not make smaller
# (few colours, which zopflipng already puts on a palette without loss, or tiny ones).
QUANTISED = {
    "res/csb/UI.png": 54.0,
    "res/csb/phopo.png": 50.0,
    "res/fonts/digits.png": 57.0,
    "res/image/KUAI.png": 45.0,
    "res/image/app/icon_192.png": 55.0,
    "res/image/app/icon_512.png": 54.0,
    "res/image/app/icon_maskable_192.png": 59.0,
    "res/image/app/icon_maskable_512.png": 57.0,
    "res/image/blow_box.png": 66.0,
    "res/image/effect_eliminate_color.png": 41.0,
    "res/image/finger.png": 55.0,
    "res/image/ui/best_pill.png": 57.0,
    "res/image/ui/bg_game.png": 59.0,
    "res/image/ui/board_frame.png": 68.0,
    "res/image/ui/btn_close.png": 62.0,
    "res/image/ui/btn_continue.png": 54.0,
    "res/image/ui/btn_pause.png": 59.0,
    "res/image/ui/btn_rank.png": 57.0,
    "res/image/ui/btn_rate.png": 55.0,
    "res/image/ui/btn_restart_green.png": 54.0,
    "res/image/ui/btn_restart_orange.png": 53.0,
    "res/image/ui/btn_resume.png": 55.0,
    "res/image/ui/btn_send.png": 54.0,
    "res/image/ui/btn_send_off.png": 67.0,
    "res/image/ui/btn_share.png": 58.0,
    "res/image/ui/btn_star.png": 56.0,
    "res/image/ui/btn_tip.png": 55.0,
    "res/image/ui/btn_undo.png": 55.0,
    "res/image/ui/clock_disc.png": 56.0,
    "res/image/ui/combo_1.png": 54.0,
    "res/image/ui/combo_10.png": 52.0,
    "res/image/ui/combo_2.png": 54.0,
    "res/image/ui/combo_3.png": 53.0,
    "res/image/ui/combo_4.png": 52.0,
    "res/image/ui/combo_5.png": 53.0,
    "res/image/ui/combo_6.png": 53.0,
    "res/image/ui/combo_7.png": 52.0,
    "res/image/ui/combo_8.png": 54.0,
    "res/image/ui/combo_9.png": 52.0,
    "res/image/ui/header_panel.png": 68.0,
    "res/image/ui/loading_text.png": 60.0,
    "res/image/ui/logo.png": 46.0,
    "res/image/ui/medal_check.png": 49.0,
    "res/image/ui/medal_gift.png": 49.0,
    "res/image/ui/medal_tip.png": 48.0,
    "res/image/ui/medal_tv.png": 49.0,
    "res/image/ui/medal_undo.png": 50.0,
    "res/image/ui/panel_ad.png": 54.0,
    "res/image/ui/panel_continue.png": 54.0,
    "res/image/ui/panel_feedback.png": 56.0,
    "res/image/ui/panel_notice.png": 67.0,
    "res/image/ui/panel_over.png": 54.0,
    "res/image/ui/panel_pause.png": 55.0,
    "res/image/ui/panel_rate.png": 55.0,
    "res/image/ui/rays_gold.png": 68.0,
    "res/image/ui/ribbon_record.png": 50.0,
    "res/image/ui/ribbon_thanks.png": 51.0,
    "res/image/ui/score_board.png": 67.0,
    "res/image/ui/star_on.png": 59.0,
}

# The Debian package of each tool.
TOOLS = {"zopflipng": "zopfli", "pngquant": "pngquant"}


def missing_tools():
    return sorted("%s (Debian package %s)" % (t, p) for t, p in TOOLS.items() if not shutil.which(t))


def _run(args, **kw):
    env = dict(os.environ, OMP_NUM_THREADS="1")
    r = subprocess.run(args, capture_output=True, env=env, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], r.returncode, r.stderr.decode(errors="replace")[-300:]))
    return r.stdout


def quantise(data):
    """The picture on a palette of at most 256 colours (pngquant, slowest and best setting)."""
    return _run(["pngquant", "--speed", "1", "--strip", "-"], input=data)


def recompress(data):
    """The same pixels in as few bytes as zopflipng finds; the smaller of that and the input."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.png")
        with open(src, "wb") as f:
            f.write(data)
        _run(["zopflipng", "-y", src, dst])
        with open(dst, "rb") as f:
            out = f.read()
    return out if len(out) < len(data) else data


def optimise(rel, data):
    """The bytes the tree keeps for the drawn PNG `data` at `rel` (res/...)."""
    if rel in QUANTISED:
        data = quantise(data)
    return recompress(data)


def psnr(drawn, stored):
    """PSNR in dB of two RGBA pictures (bytes) of the same size, premultiplied; inf when they
    match."""
    pa, pb = array("I"), array("I")
    pa.frombytes(drawn)
    pb.frombytes(stored)
    err = 0.0
    for i, (x, y) in enumerate(zip(pa, pb)):
        if x == y:
            continue
        o = i * 4
        a1, a2 = drawn[o + 3], stored[o + 3]
        for k in range(3):
            d = (drawn[o + k] * a1 - stored[o + k] * a2) / 255.0
            err += d * d
        err += (a1 - a2) * (a1 - a2)
    err /= len(drawn)
    return math.inf if err == 0 else 10.0 * math.log10(255.0 * 255.0 / err)
