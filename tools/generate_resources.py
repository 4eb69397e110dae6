#!/usr/bin/env python3
"""Makes the game's resource tree, Resources/res/{csb,image,particle,fonts,sound}, from nothing
but code: every picture is drawn and every sound synthesized here, every layout, atlas and
particle file written here. The same
run gives the same bytes (fixed seeds, no dates, PNGs without ancillary chunks).

    python3 tools/generate_resources.py            # writes Resources/res/...
    python3 tools/generate_resources.py --preview  # also composes screens into tools/preview/

Python 3 standard library, Debian's python3-fonttools for the Text nodes' font, zopflipng
and pngquant for the PNGs, and lame and python3-numpy for the MP3s. The folders it writes are
its own: they are emptied first, so a name dropped here disappears from the tree too.
"""

import sys

sys.dont_write_bytecode = True  # leave no __pycache__ in tools/

import argparse
import os
import shutil
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "resgen"))

import assets  # noqa: E402
import art_blocks  # noqa: E402
import fonts  # noqa: E402
import layoutkit  # noqa: E402
import layouts  # noqa: E402
import particles  # noqa: E402
import plist  # noqa: E402
import pngopt  # noqa: E402

ROOT = os.path.dirname(HERE)
RES = os.path.join(ROOT, "Resources")
OWNED = ["res/csb", "res/image", "res/particle", "res/fonts", "res/sound"]


def _make(job):
    """Runs one picture maker in a worker; returns (key, canvas or list of canvases)."""
    key, maker = job
    return key, maker()


def _jobs():
    jobs = []
    for path, fn in sorted(assets.ui_pictures().items()):
        jobs.append((("file", path), fn))
    for path, fn in sorted(assets.plain_pictures().items()):
        jobs.append((("file", path), fn))
    for name, fn in assets.kuai_frames():
        jobs.append((("kuai", name), fn))
    for name, fn in assets.switch_frames():
        jobs.append((("phopo", name), fn))
    for name, fn in assets.ui_sheet_frames():
        jobs.append((("ui", name), fn))
    for w in range(1, 5):
        jobs.append((("explosion", w), lambda w=w: art_blocks.explosion_frames(w)))
    jobs.append((("sparkles", 0), assets.sparkle_frames))
    for name, fn in sorted(particles.TEXTURES.items()):
        jobs.append((("particle", name), fn))
    jobs.append((("font", 0), fonts.build))
    return jobs


def render_all(workers):
    jobs = _jobs()
    if workers <= 1:
        return dict(_make(j) for j in jobs)
    import multiprocessing
    ctx = multiprocessing.get_context("fork")
    with ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
        # the slow ones first, so the pool stays busy
        order = sorted(range(len(jobs)), key=lambda i: jobs[i][0][0] not in ("explosion", "file"))
        results = list(pool.map(_make_index, order, chunksize=1))
    return dict(results)


_JOBS_CACHE = None


def _make_index(i):
    global _JOBS_CACHE
    if _JOBS_CACHE is None:
        _JOBS_CACHE = _jobs()
    return _make(_JOBS_CACHE[i])


class Writer:
    def __init__(self, root):
        self.root = root
        self.count = 0
        self.pngs = {}  # res/... -> the drawn PNG, written small by write_small_pngs

    def path(self, rel):
        p = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    def bytes(self, rel, data):
        with open(self.path(rel), "wb") as f:
            f.write(data)
        self.count += 1

    def text(self, rel, text):
        self.bytes(rel, text.encode("utf-8"))

    def png(self, rel, canvas, opaque=False):
        self.pngs[rel] = canvas.png_bytes(opaque)
        self.bytes(rel, self.pngs[rel])


def write_text_font(out, docs, log):
    """The Text nodes' font: the system font cut down to what the game draws."""
    import textfont
    if not os.path.exists(textfont.SYSTEM_FONT):
        log("warning: %s is missing (Debian package fonts-dejavu-core); Text nodes will lack their font"
            % textfont.SYSTEM_FONT)
        return
    out.bytes("res/fonts/DejaVuSans.ttf", textfont.subset(textfont.drawn(docs, ROOT)))


def have_tools():
    """fontTools, and numpy where lame makes the sounds, are checked before anything is emptied,
    so that a run without them loses nothing."""
    import importlib.util
    needed = [("fontTools", "python3-fonttools")]
    if shutil.which("lame"):
        needed.append(("numpy", "python3-numpy"))
    missing = [package for module, package in needed if importlib.util.find_spec(module) is None]
    if missing:
        print("generate_resources: %s missing for %s (Debian: run with /usr/bin/python3)"
              % (" and ".join(missing), sys.executable), file=sys.stderr)
        return False
    return True


def _optimise(item):
    rel, data = item
    return rel, pngopt.optimise(rel, data)


def write_small_pngs(out, workers, drawn=None, log=print):
    """Rewrites every PNG the run wrote as pngopt makes it (recompressed, some on a palette);
    with `drawn` a folder, the PNGs as drawn go there too, for the resources check."""
    t0 = time.time()
    items = sorted(out.pngs.items())
    if drawn:
        for rel, data in items:
            path = os.path.join(drawn, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if workers <= 1:
        small = [_optimise(i) for i in items]
    else:
        import multiprocessing
        ctx = multiprocessing.get_context("fork")
        # the largest first, so the pool stays busy
        items.sort(key=lambda kv: -len(kv[1]))
        with ProcessPoolExecutor(max_workers=workers, mp_context=ctx) as pool:
            small = list(pool.map(_optimise, items, chunksize=1))
    for rel, data in small:
        with open(out.path(rel), "wb") as f:
            f.write(data)
    before = sum(len(d) for d in out.pngs.values())
    after = sum(len(d) for _, d in small)
    log("made %d PNGs small (%d to %d bytes) in %.1f s" % (len(small), before, after, time.time() - t0))


def generate(res_root, workers, log=print, drawn=None):
    t0 = time.time()
    missing = pngopt.missing_tools()
    if missing:
        raise SystemExit("generate_resources: missing %s, which make the PNGs small" % ", ".join(missing))
    for rel in OWNED:
        shutil.rmtree(os.path.join(res_root, rel), ignore_errors=True)
    out = Writer(res_root)
    made = render_all(workers)
    log("drew %d pictures in %.1f s" % (len(made), time.time() - t0))

    pictures = {}
    for (kind, key), value in sorted(made.items(), key=lambda kv: str(kv[0])):
        if kind == "file":
            pictures[key] = value
            out.png(key, value, opaque=key.endswith("bg_game.png"))

    frames = {}

    def sheet(rel_plist, texture_rel, named, trim=False, max_width=2048):
        canvas, meta = plist.pack(named, max_width=max_width, trim=trim)
        out.png(texture_rel, canvas)
        out.text(rel_plist, plist.atlas_plist(meta, os.path.basename(texture_rel)))
        for name, c in named:
            frames[name] = c
        return meta

    def of(kind):
        return sorted(((k[1], v) for k, v in made.items() if k[0] == kind), key=lambda kv: kv[0])

    sheet("res/image/KUAI.plist", "res/image/KUAI.png", of("kuai"), max_width=1024)
    sheet("res/csb/phopo.plist", "res/csb/phopo.png", of("phopo"), max_width=512)
    sheet("res/csb/UI.plist", "res/csb/UI.png", of("ui"), max_width=256)
    explosion = []
    for w in range(1, 5):
        for j, c in enumerate(made[("explosion", w)], start=1):
            explosion.append(("effect_eliminate_color_0%d_%d.png" % (w, j), c))
    sheet("res/image/effect_eliminate_color.plist", "res/image/effect_eliminate_color.png", explosion, trim=True)

    # the small preloaded sheets share one texture of sparkles
    sparkles = made[("sparkles", 0)]
    tex, meta = plist.pack([("s%d" % i, c) for i, c in enumerate(sparkles)], max_width=256)
    out.png("res/image/effect_sparkle.png", tex)
    for name in assets.SMALL_SHEETS:
        named = {"%s_%d.png" % (name, i + 1): meta["s%d" % i] for i in range(len(sparkles))}
        out.text("res/image/%s.plist" % name, plist.atlas_plist(named, "effect_sparkle.png"))

    fnt, page = made[("font", 0)]
    out.text("res/fonts/digits.fnt", fnt)
    out.png("res/fonts/digits.png", page)
    for name, c in of("particle"):
        out.png("res/particle/" + name, c)
        pictures["res/particle/" + name] = c
    for rel, desc in sorted(particles.descriptions().items()):
        out.text(rel, plist.dumps(desc))

    sizes = layouts.Sizes(pictures)
    docs = {}
    for rel, fn in layouts.LAYOUTS.items():
        docs[rel] = fn(sizes)
        out.text(rel, layoutkit.dumps(docs[rel]))
    write_text_font(out, docs, log)
    write_small_pngs(out, workers, drawn, log)

    # Sounds are synthesized and encoded with Debian's lame (only needed to regenerate them).
    if shutil.which("lame"):
        import sounds
        sounds.generate(os.path.join(res_root, "res/sound"))
        out.count += len(os.listdir(os.path.join(res_root, "res/sound")))
    else:
        log("warning: lame is missing (Debian package lame); res/sound/ is not made")
    log("wrote %d files under %s in %.1f s" % (out.count, res_root, time.time() - t0))
    return pictures, frames, docs, page


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=RES, help="resource folder to write (default: Resources/)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1), help="worker processes")
    ap.add_argument("--preview", action="store_true", help="also write screen previews to tools/preview/")
    ap.add_argument("--drawn", metavar="DIR", help="also write the PNGs as drawn, before they are made small, to DIR")
    args = ap.parse_args(argv)
    if not have_tools():
        return 2
    pictures, frames, docs, page = generate(args.out, args.jobs, drawn=args.drawn)
    if args.preview:
        import preview
        preview.write_all(os.path.join(HERE, "preview"), pictures, frames, docs, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
