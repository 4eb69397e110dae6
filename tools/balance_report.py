#!/usr/bin/python3
"""Turns games.csv and moves.csv into one HTML page that compares rule variants and policies.

    /usr/bin/python3 tools/balance_report.py DIR [--out DIR]
    /usr/bin/python3 tools/balance_report.py --runs RUNS [--out DIR]

reads DIR/games.csv and DIR/moves.csv (written by `zelvonic-sim --bot --report DIR`, the lab's
`--report DIR`, or a sweep: tools/lab_sweep.py, with its run.json) and writes index.html with its
PNG plots beside it (into DIR unless --out says otherwise). Each (variant, policy) pair in the
tables is one arm; every other arm is compared with the first on the seeds they share. A missing
or broken file stops it with one line that names the file and the line. With --runs it writes
the index of the run folders in RUNS instead (into RUNS' parent unless --out says otherwise).

moves.csv has a line for every move (kind `hint` or `random`) and lines of their own kinds for
what scored outside a move (`start`, `revive`, `undo`, `away`); the move figures count moves only.
"""

import argparse
import csv
import html
import json
import os
import sys
import time

GAME_COLUMNS = {
    "seed": int, "game": int, "score": int, "moves": int, "seconds": float, "hints": int,
    "undos": int, "revives": int, "most_combo": int, "rows_cleared": int, "capped": int,
    "bombs": int, "fixed_runs": int,
}
MOVE_COLUMNS = {
    "seed": int, "game": int, "move": int, "kind": str, "points": int, "combo": int,
    "height": int, "hard_preset": int, "bombs": int, "presets": str,
}
# Columns a lab's or a sweep's tables add; the bot's alone have neither.
ARM_COLUMNS = ("variant", "policy")

# A move's kind is the player's name (the bot's "hint" or "random", the lab's "greedy", ...);
# every other kind is a stretch outside a move.
OUTSIDE_KINDS = ("start", "revive", "undo", "away")
# The game numbers whose rules differ: the first three games' easier pressure and table, and the
# hard table's chance from game 30 on.
GAME_BANDS = ((1, 3, "games 1-3"), (4, 29, "games 4-29"), (30, None, "games 30 on"))
# The bootstrap's resamples and its seed: the same tables always give the same page.
RESAMPLES = 1000
BOOTSTRAP_SEED = 20
# The presets drawn in a lost game's last moves are the ones "seen before a loss".
LOSS_WINDOW = 3
# A hazard's bin needs this many games at risk to be drawn.
AT_RISK = 50
COLOURS = ("#3a7bd5", "#e07b39", "#27ae60", "#8e44ad", "#c0392b", "#16a085", "#7f8c8d")


class ReportError(Exception):
    pass


def note(text):
    """Progress on the terminal only."""
    if sys.stderr.isatty():
        print(f"balance_report: {text}", file=sys.stderr, flush=True)


def check_csv(path, columns):
    """Reads the file line by line and raises the first fault with its line; the slow path that
    names what the fast reader only refused."""
    try:
        f = open(path, newline="", encoding="utf-8")
    except OSError as e:
        raise ReportError(f"{path}: cannot read it ({e.strerror})")
    with f:
        reader = csv.reader(f)
        try:
            header = next(reader)
        except StopIteration:
            raise ReportError(f"{path}: line 1: the file is empty, a header line is missing")
        except (csv.Error, UnicodeDecodeError) as e:
            raise ReportError(f"{path}: line 1: {e}")
        missing = [c for c in columns if c not in header]
        if missing:
            raise ReportError(f"{path}: line 1: the header lacks the column(s) {', '.join(missing)}")
        at = {c: header.index(c) for c in columns}
        line = 1
        try:
            for fields in reader:
                line = reader.line_num
                if not fields:
                    continue
                if len(fields) != len(header):
                    raise ReportError(f"{path}: line {line}: {len(fields)} fields, the header has "
                                      f"{len(header)}")
                for name, kind in columns.items():
                    text = fields[at[name]]
                    try:
                        kind(text)
                    except ValueError:
                        raise ReportError(f"{path}: line {line}: the column {name} holds "
                                          f"'{text}', not a {'number' if kind is not str else 'text'}")
        except (csv.Error, UnicodeDecodeError) as e:
            raise ReportError(f"{path}: line {line + 1}: {e}")
    return header


def read_table(path, columns):
    """The file's named columns (and the arm's, where it has them) as a pandas frame."""
    import pandas as pd

    header = check_header(path, columns)
    wanted = list(columns) + [c for c in ARM_COLUMNS if c in header]
    types = {name: ("int64" if name == "seed" else "int32") if kind is int else
             ("float64" if kind is float else "str") for name, kind in columns.items()}
    types.update({c: "str" for c in ARM_COLUMNS})
    try:
        frame = pd.read_csv(path, usecols=wanted, dtype={c: types[c] for c in wanted},
                            keep_default_na=False, na_filter=False, engine="c")
    except (ValueError, pd.errors.ParserError, UnicodeDecodeError):
        check_csv(path, columns)
        raise ReportError(f"{path}: cannot be read as a table")
    return frame


def check_header(path, columns):
    try:
        with open(path, encoding="utf-8") as f:
            first = f.readline()
    except OSError as e:
        raise ReportError(f"{path}: cannot read it ({e.strerror})")
    except UnicodeDecodeError as e:
        raise ReportError(f"{path}: line 1: {e}")
    if not first.strip():
        raise ReportError(f"{path}: line 1: the file is empty, a header line is missing")
    header = first.rstrip("\r\n").split(",")
    missing = [c for c in columns if c not in header]
    if missing:
        raise ReportError(f"{path}: line 1: the header lacks the column(s) {', '.join(missing)}")
    return header


class Arm:
    """One (variant, policy) pair's games and moves, as numpy arrays."""

    def __init__(self, label, games, moves, key=()):
        import numpy as np

        self.label = label
        self.key = key
        self.games = games.sort_values("seed", kind="stable").reset_index(drop=True)
        self.moves = moves
        kinds = moves["kind"].to_numpy()
        self.is_move = ~np.isin(kinds, OUTSIDE_KINDS)
        self.seeds = self.games["seed"].to_numpy()
        self.n = len(self.games)
        twice = np.flatnonzero(self.seeds[1:] == self.seeds[:-1])
        if len(twice):
            # Games are named by their seed within an arm: two runs put together need a variant
            # or a policy apiece.
            raise ReportError(f"games.csv: the seed {self.seeds[twice[0]]} is there twice for "
                              f"{label}")

    def col(self, name):
        return self.games[name].to_numpy()

    def drawn(self):
        """Every preset drawn: (the move line it came on, its pattern's index in names), with
        names, and each name's table (hard or not) and index in its table."""
        if getattr(self, "_drawn", None) is None:
            import numpy as np
            import pandas as pd

            text = self.moves["presets"].to_numpy(dtype=object)
            has = np.flatnonzero(text != "")
            # Few distinct texts: each is split once, and the lines take their parts from it.
            codes, texts = pd.factorize(text[has])
            parts = [t.split(";") for t in texts]
            names = list(dict.fromkeys(p for ps in parts for p in ps))
            at = {name: i for i, name in enumerate(names)}
            flat = np.array([at[p] for ps in parts for p in ps], dtype=np.int64)
            count = np.array([len(ps) for ps in parts], dtype=np.int64)
            start = np.concatenate(([0], np.cumsum(count)[:-1])).astype(np.int64)
            reps = count[codes]
            lines = np.repeat(has, reps)
            offset = np.arange(len(lines)) - np.repeat(np.cumsum(reps) - reps, reps)
            token = flat[np.repeat(start[codes], reps) + offset] if len(lines) else flat[:0]
            hard = np.array([n.startswith("h") for n in names], dtype=bool)
            try:
                number = np.array([int(n[1:] if n.startswith("h") else n) for n in names],
                                  dtype=np.int64)
            except ValueError:
                bad = next(n for n in names if not n.lstrip("h").isdigit())
                raise ReportError(f"moves.csv: the column presets holds '{bad}', not a "
                                  "preset's index")
            self._drawn = (lines, token, names, hard, number)
        return self._drawn

    def outside_points(self):
        """Each game's points scored without a move, in the games' order."""
        import numpy as np

        outside = self.moves[~self.is_move]
        sums = outside.groupby("seed")["points"].sum()
        return sums.reindex(self.seeds, fill_value=0).to_numpy().astype(np.int64)


def split_arms(games, moves):
    """The arms in their first appearance's order, each with its own games and moves."""
    present = [c for c in ARM_COLUMNS if c in games.columns]
    if not present:
        return [Arm("bot", games, moves)]
    for c in present:
        if c not in moves.columns:
            raise ReportError(f"moves.csv: line 1: the header lacks the column {c} that "
                              "games.csv has")
    keys = list(dict.fromkeys(zip(*(games[c] for c in present))))
    varying = [i for i, c in enumerate(present) if len({k[i] for k in keys}) > 1] or \
        list(range(len(present)))
    game_groups = games.groupby(present, sort=False)
    move_groups = moves.groupby(present, sort=False)
    arms = []
    for key in keys:
        label = " · ".join(key[i] for i in varying)
        g = game_groups.get_group(key if len(key) > 1 else key[0])
        try:
            m = move_groups.get_group(key if len(key) > 1 else key[0])
        except KeyError:
            m = moves.iloc[0:0]
        arms.append(Arm(label, g.drop(columns=present), m.drop(columns=present), key))
    return arms


def comparisons(arms):
    """(base, other) pairs that differ in one thing: each variant against the first variant with
    the same policy, and each policy against the first policy, both on the first variant."""
    if len(arms) < 2:
        return []
    if not arms[0].key:
        return [(arms[0], arm) for arm in arms[1:]]
    by_key = {arm.key: arm for arm in arms}
    first = arms[0].key
    pairs = []
    for arm in arms:
        if arm.key[0] != first[0]:
            base = (first[0],) + arm.key[1:]
        elif arm.key != first:
            base = first
        else:
            continue
        if base in by_key:
            pairs.append((by_key[base], arm))
    return pairs


def percentile(values, p):
    import numpy as np

    return float(np.percentile(values, p)) if len(values) else 0.0


def band_of(game_numbers):
    import numpy as np

    band = np.zeros(len(game_numbers), dtype=np.int8)
    for i, (low, high, _) in enumerate(GAME_BANDS):
        band[(game_numbers >= low) & ((game_numbers <= high) if high else True)] = i
    return band


def summary(arm):
    """The table's figures for one arm: (what, value) pairs."""
    import numpy as np

    scores = arm.col("score")
    lengths = arm.col("moves")
    minutes = arm.col("seconds") / 60
    _, token, _, hard, _ = arm.drawn()
    outside = arm.moves[~arm.is_move]
    outside_total = int(outside["points"].sum())
    bands = band_of(arm.col("game"))

    def mean(key):
        return float(arm.col(key).mean())

    parts = []
    for i in range(len(GAME_BANDS)):
        band = scores[bands == i]
        parts.append(f"{band.mean():.1f} ({len(band)})" if len(band) else "- (0)")
    return [
        ("games", f"{arm.n}"),
        ("game numbers: lowest / highest", f"{arm.col('game').min()} / {arm.col('game').max()}"),
        ("score: mean (games) in " + " / ".join(label for _, _, label in GAME_BANDS),
         " / ".join(parts)),
        ("games stopped at the move cap", f"{int(arm.col('capped').sum())}"),
        ("moves", f"{int(arm.is_move.sum())}"),
        ("points scored without a move (the start's rows, revives, undos, trips away)",
         f"{outside_total} ({100 * outside_total / max(1, int(scores.sum())):.1f} % of all)"),
        ("score: mean", f"{scores.mean():.1f}"),
        ("score: median", f"{np.median(scores):.0f}"),
        ("score: 10th / 90th / 99th percentile",
         " / ".join(f"{percentile(scores, p):.0f}" for p in (10, 90, 99))),
        ("score: lowest / highest", f"{scores.min()} / {scores.max()}"),
        ("moves a game: mean / median", f"{lengths.mean():.1f} / {np.median(lengths):.0f}"),
        ("minutes a game, virtual play with no time to think: mean / median",
         f"{minutes.mean():.2f} / {np.median(minutes):.2f}" if minutes.any()
         else "- (the lab's games take no time)"),
        ("best combo a game: mean / highest",
         f"{mean('most_combo'):.2f} / {arm.col('most_combo').max()}"),
        ("rows cleared a game: mean", f"{mean('rows_cleared'):.1f}"),
        ("bombs set off a game: mean", f"{mean('bombs'):.2f}"),
        ("fixed runs a game: mean", f"{mean('fixed_runs'):.2f}"),
        ("presets drawn (from the hard table)",
         f"{len(token)} ({int(hard[token].sum())})"),
        ("hints / undos / revives a game: mean",
         f"{mean('hints'):.2f} / {mean('undos'):.2f} / {mean('revives'):.2f}"),
    ]


def outside_rows(arm):
    """The points scored without a move, by the kind of line they came on."""
    outside = arm.moves[~arm.is_move]
    total = max(1, int(arm.col("score").sum()))
    rows = []
    for kind in OUTSIDE_KINDS:
        points = int(outside.loc[outside["kind"] == kind, "points"].sum())
        lines = int((outside["kind"] == kind).sum())
        rows.append((kind, lines, points, points / arm.n, 100 * points / total))
    return rows


# What the A/B table compares, each from a game's figures: (label, what to take, statistic).
METRICS = (
    ("score: mean", "score", "mean"),
    ("score: median", "score", "median"),
    ("moves a game: mean", "moves", "mean"),
    ("moves a game: median", "moves", "median"),
    ("games a revive rescued (share)", "rescued", "mean"),
    ("points scored without a move a game: mean", "outside", "mean"),
)


def paired(base, other):
    """Both arms' figures on the seeds they share, in seed order."""
    import numpy as np

    common, at_base, at_other = np.intersect1d(base.seeds, other.seeds, assume_unique=True,
                                               return_indices=True)

    def figures(arm, at):
        # Narrow integers: the resamples gather and partition a quarter of the bytes.
        return {"score": arm.col("score")[at].astype(np.int32),
                "moves": arm.col("moves")[at].astype(np.int32),
                "rescued": (arm.col("revives")[at] > 0).astype(np.int8),
                "outside": arm.outside_points()[at].astype(np.int32)}

    return len(common), figures(base, at_base), figures(other, at_other)


def bootstrap(a, b, rng):
    """Each metric's difference (b - a) and its 95 % interval, resampling the shared seeds with
    replacement: one resample draws the same seeds for both arms, and for every metric."""
    import numpy as np

    n = len(next(iter(a.values())))
    stat = {"mean": np.mean, "median": np.median}
    diffs = {label: [] for label, _, _ in METRICS}
    chunk = max(1, min(RESAMPLES, 4_000_000 // max(1, n)))
    done = 0
    while done < RESAMPLES:
        count = min(chunk, RESAMPLES - done)
        at = rng.integers(0, n, size=(count, n))
        for label, key, how in METRICS:
            diffs[label].append(stat[how](b[key][at], axis=1) - stat[how](a[key][at], axis=1))
        done += count
    out = []
    for label, key, how in METRICS:
        d = np.concatenate(diffs[label])
        low, high = np.percentile(d, (2.5, 97.5))
        base_value = float(stat[how](a[key]))
        value = float(stat[how](b[key]))
        out.append((label, base_value, value, value - base_value, float(low), float(high)))
    return out


def survival(arm):
    """Kaplan-Meier over moves (games stopped at the move cap are censored) and the hazard of
    losing on each move, for every game band that has games: {band: (S, deaths, at_risk)}."""
    import numpy as np

    lengths = arm.col("moves")
    lost = arm.col("capped") == 0
    bands = band_of(arm.col("game"))
    out = {}
    for i in range(len(GAME_BANDS)):
        mine = bands == i
        if not mine.any():
            continue
        top = int(lengths[mine].max()) + 1
        deaths = np.bincount(lengths[mine & lost], minlength=top).astype(np.float64)
        leaving = np.bincount(lengths[mine], minlength=top)
        at_risk = (mine.sum() - np.concatenate(([0], np.cumsum(leaving)[:-1]))).astype(np.float64)
        with np.errstate(divide="ignore", invalid="ignore"):
            hazard = np.where(at_risk > 0, deaths / at_risk, 0.0)
        out[i] = (np.cumprod(1 - hazard), deaths, at_risk)
    return out


def score_hazard(arm):
    """Per game band: each move's score before it, whether the game was lost on it, and its
    game's index."""
    import numpy as np

    moves = arm.moves
    points = moves["points"].to_numpy().astype(np.int64)
    seeds = moves["seed"].to_numpy()
    # Every point of a game is on one of its lines, in order: the score before a line is the sum
    # of the lines before it.
    before = moves.assign(p=points).groupby("seed", sort=False)["p"].cumsum().to_numpy() - points
    mine = arm.is_move
    seeds_m = seeds[mine]
    last = np.ones(len(seeds_m), dtype=bool)
    last[:-1] = seeds_m[:-1] != seeds_m[1:]
    lost = np.zeros(len(seeds_m), dtype=bool)
    lost[last] = np.isin(seeds_m[last], arm.seeds[arm.col("capped") == 0])
    bands = band_of(moves["game"].to_numpy()[mine])
    # Each move's game, as a small number: its index in the arm's games.
    game = np.searchsorted(arm.seeds, seeds_m).astype(np.int64)
    return {i: (before[mine][bands == i], lost[bands == i], game[bands == i])
            for i in range(len(GAME_BANDS)) if (bands == i).any()}


def loss_presets(arm):
    """Each preset pattern's draws in all moves and in lost games' last moves, as
    {pattern: draws}, the most drawn first."""
    import numpy as np

    lines, token, names, _, _ = arm.drawn()
    seeds = arm.moves["seed"].to_numpy()[lines]
    number = arm.moves["move"].to_numpy()[lines]
    # The seeds are sorted, so each line finds its game's length by a binary search.
    at = np.clip(np.searchsorted(arm.seeds, seeds), 0, max(0, arm.n - 1))
    window = ((arm.seeds[at] == seeds) & (arm.col("capped")[at] == 0)
              & (number > arm.col("moves")[at] - LOSS_WINDOW))

    def counted(tokens):
        counts = np.bincount(tokens, minlength=len(names))
        return {names[i]: int(counts[i]) for i in sorted(np.flatnonzero(counts),
                                                          key=lambda i: (-counts[i], names[i]))}

    return counted(token), counted(token[window])


def preset_rows(everything, before, top=10):
    """The patterns most over their share before a loss: (pattern, draws before a loss, share
    there, share in all, excess, beyond chance)."""
    import math

    total_all = max(1, sum(everything.values()))
    total_before = sum(before.values())
    rows = []
    for pattern, count in before.items():
        share_all = everything[pattern] / total_all
        share = count / total_before
        expected = share_all * total_before
        spread = math.sqrt(max(1e-12, expected * (1 - share_all)))
        rows.append((pattern, int(count), share, share_all, share / share_all,
                     abs(count - expected) > 1.96 * spread))
    rows.sort(key=lambda r: (-r[4], r[0]))
    return [r for r in rows if r[1] >= 5][:top]


def plots(arms, out):
    """Draws every plot into out; returns (file, title) pairs in page order."""
    import numpy as np

    try:
        import matplotlib
    except ImportError:
        raise ReportError(f"{sys.executable} has no matplotlib: install Debian's "
                          "python3-matplotlib (scripts/setup) and run it with /usr/bin/python3")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    drawn = []
    # Every arm has a colour of its own, past the few chosen ones too.
    colours = list(COLOURS) + [plt.cm.tab20(i % 20)
                               for i in range(max(0, len(arms) - len(COLOURS)))]

    def save(fig, name, title, integer=True):
        if integer:
            for ax in fig.axes:
                ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        handles, labels = fig.axes[0].get_legend_handles_labels()
        if len(arms) > 1 and handles:
            # Many arms' names go beside the plots, where they hide no line.
            fig.legend(handles, labels, fontsize="small", loc="upper left",
                       bbox_to_anchor=(1.0, 0.95), ncol=-(-len(labels) // 14))
        fig.suptitle(title)
        fig.tight_layout()
        fig.savefig(os.path.join(out, name), dpi=80, metadata={"Software": None},
                    bbox_inches="tight")
        plt.close(fig)
        drawn.append((name, title))

    def steps(ax, values_by_arm, edges, ylabel, log=False):
        for arm, values, colour in zip(arms, values_by_arm, colours):
            counts, _ = np.histogram(values, bins=edges)
            ax.stairs(counts, edges, color=colour, label=arm.label,
                      fill=len(arms) == 1, linewidth=1.5)
        ax.set_ylabel(ylabel)
        if log:
            ax.set_yscale("log")

    def integer_edges(values_by_arm, most=60):
        top = max((int(v.max()) for v in values_by_arm if len(v)), default=0) or 1
        step = max(1, -(-(top + 1) // most))
        return np.arange(0, top + step + 1, step) - 0.5

    def histogram(name, title, key, xlabel, clip_at=None, integer=True, scale=1.0):
        values = [arm.col(key) * scale for arm in arms]
        if clip_at is not None:
            # A few long games would squeeze the rest into one bar: they join the last one.
            clip = max(percentile(v, clip_at) for v in values) or 1
            over = sum(int((v > clip).sum()) for v in values)
            values = [np.minimum(v, clip) for v in values]
            if over:
                shown = f"{clip:.0f}" if clip >= 100 else f"{clip:.3g}"
                xlabel += f" ({over} games above {shown} in the last bar)"
        edges = integer_edges(values) if integer else np.linspace(
            0, max(float(v.max()) for v in values) or 1, 41)
        fig, ax = plt.subplots(figsize=(7, 3.6))
        steps(ax, values, edges, "games")
        ax.set_xlabel(xlabel)
        save(fig, name, title, integer)

    histogram("scores.png", "Scores", "score", "score at the end of the game", clip_at=99,
              integer=False)
    histogram("moves.png", "Game length in moves", "moves", "moves", clip_at=99.5)
    # The lab's games take no time: their length is in moves alone.
    if any(arm.col("seconds").any() for arm in arms):
        histogram("minutes.png", "Game length in minutes of virtual play", "seconds",
                  "minutes of virtual play (no time to think)", clip_at=99, integer=False,
                  scale=1 / 60)

    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.6))
    best = [arm.col("most_combo") for arm in arms]
    steps(left, best, integer_edges(best), "games")
    left.set_xlabel("best combo in the game")
    combos = [arm.moves["combo"].to_numpy()[arm.is_move] for arm in arms]
    combos = [c[c > 0] for c in combos]
    steps(right, combos, integer_edges(combos), "moves", log=True)
    right.set_xlabel("combo of a move that cleared rows")
    save(fig, "combos.png", "Combos")

    fig, axes = plt.subplots(1, 5, figsize=(13, 3.2))
    for ax, key, label in zip(axes, ("bombs", "fixed_runs", "hints", "undos", "revives"),
                              ("bombs set off", "fixed runs", "hints", "undos", "revives")):
        values = [arm.col(key) for arm in arms]
        steps(ax, values, integer_edges(values), "games")
        ax.set_xlabel(f"{label} in the game")
    save(fig, "aids.png", "Bombs, fixed runs, hints, undos and revives a game")

    fig, ax = plt.subplots(figsize=(9, 3.6))
    for arm, colour in zip(arms, colours):
        _, token, _, hard, number = arm.drawn()
        for part, style in ((token[~hard[token]], "-"), (token[hard[token]], ":")):
            if len(part):
                counts = np.bincount(number[part])
                ax.stairs(counts, np.arange(len(counts) + 1) - 0.5, color=colour,
                          linestyle=style, linewidth=1.5,
                          label=f"{arm.label}, {'hard' if style == ':' else 'normal'} table")
    ax.set_xlabel("preset pattern drawn (index in its table)")
    ax.set_ylabel("draws")
    if len(arms) == 1:
        ax.legend(fontsize="small")
    save(fig, "presets.png", "Presets drawn")

    curves = [survival(arm) for arm in arms]
    shown = sorted({b for c in curves for b in c})
    fig, axes = plt.subplots(2, len(shown), figsize=(4.2 * len(shown), 6.4), squeeze=False,
                             sharex="col")
    for column, band in enumerate(shown):
        top, bottom = axes[0][column], axes[1][column]
        present = [c[band] for c in curves if band in c]
        # Both panels end where the last arm has too few games left to tell a hazard, so that
        # a move is at the same place in both and a few long games squeeze nothing; one bin
        # width for every arm, so that their hazards are alike in noise.
        reach = [np.flatnonzero(r >= AT_RISK) for _, _, r in present]
        end = max((int(r[-1]) for r in reach if len(r)), default=0) or \
            max(len(a) for a, _, _ in present)
        width = max(1, (end + 1) // 40)
        for arm, curve, colour in zip(arms, curves, colours):
            if band not in curve:
                continue
            alive, deaths, at_risk = curve[band]
            top.step(np.arange(len(alive)), alive, where="post", color=colour, label=arm.label)
            # The hazard in bins of a few moves: losses over the moves begun there.
            edges = np.arange(0, len(alive) + width, width)
            d = np.add.reduceat(deaths, edges[:-1])
            r = np.add.reduceat(at_risk, edges[:-1])
            keep = r >= AT_RISK * width
            bottom.plot(edges[:-1][keep] + width / 2, (d / np.maximum(r, 1))[keep], color=colour,
                        label=arm.label)
        top.set_title(GAME_BANDS[band][2])
        top.set_ylabel("games still going")
        top.set_ylim(0, 1.02)
        top.set_xlim(0, end + 1)
        bottom.set_ylim(bottom=0)
        bottom.set_xlabel("move (its number in the game)")
        bottom.set_ylabel("chance of losing on that move")
    save(fig, "survival.png", "Survival over moves (Kaplan-Meier; games at the move cap "
                              "censored) and the hazard by move")

    hazards = [score_hazard(arm) for arm in arms]
    shown = sorted({b for h in hazards for b in h})
    fig, axes = plt.subplots(1, len(shown), figsize=(4.2 * len(shown), 3.4), squeeze=False)
    for column, band in enumerate(shown):
        ax = axes[0][column]
        tops = [percentile(h[band][0], 99) for h in hazards if band in h]
        width = max(1.0, max(tops) / 40)
        for arm, hazard, colour in zip(arms, hazards, colours):
            if band not in hazard:
                continue
            before, lost, game = hazard[band]
            at = (before // width).astype(np.int64)
            moves_in = np.bincount(at)
            losses = np.bincount(at, weights=lost.astype(np.float64), minlength=len(moves_in))
            # A game's moves in one bin are one game at risk: a few long games alone would
            # draw their own losses as the hazard.
            span = int(game.max()) + 1
            games_in = np.bincount(np.unique(at * span + game) // span, minlength=len(moves_in))
            keep = games_in >= AT_RISK
            x = (np.arange(len(moves_in)) + 0.5) * width
            ax.plot(x[keep], (losses / np.maximum(moves_in, 1))[keep], color=colour,
                    label=arm.label)
        ax.set_title(GAME_BANDS[band][2])
        ax.set_xlabel("score before the move")
        ax.set_ylabel("chance of losing on it")
        ax.set_ylim(bottom=0)
    save(fig, "hazard_score.png", "The hazard by score", integer=False)
    return drawn


def fmt(value):
    return f"{value:.3f}" if abs(value) < 10 else f"{value:.1f}"


def write_page(arms, source, out, run=None):
    import numpy as np

    os.makedirs(out, exist_ok=True)
    esc = html.escape
    total = sum(arm.n for arm in arms)
    names = "".join(f"<th>{esc(arm.label)}</th>" for arm in arms)
    tables = [summary(arm) for arm in arms]
    rows = "\n".join(f"<tr><th>{esc(k)}</th>" + "".join(f"<td>{esc(t[i][1])}</td>"
                                                        for t in tables) + "</tr>"
                     for i, (k, _) in enumerate(tables[0]))
    parts = [f"<table>\n<tr><th></th>{names}</tr>\n{rows}\n</table>"]

    pairs = comparisons(arms)
    if pairs:
        note("bootstrapping the differences")
        parts.append(f"<h2>Differences</h2>\n<p>Each variant against the first with the same "
                     "policy, and each policy against the first on the first variant, on the "
                     "seeds both played: the difference and its 95 % interval from "
                     f"{RESAMPLES} paired bootstrap resamples of those seeds (seeded, so the "
                     "page is the same every run). <b>Beyond chance</b>: the interval leaves "
                     "out 0 (each interval on its own; with many rows, one in twenty is "
                     "expected to be so by chance).</p>")
        for index, (base, arm) in enumerate(pairs, 1):
            shared, a, b = paired(base, arm)
            if shared < 2:
                parts.append(f"<p>{esc(arm.label)}: fewer than two seeds in common with "
                             f"{esc(base.label)}, nothing to compare.</p>")
                continue
            rng = np.random.default_rng([BOOTSTRAP_SEED, index])
            lines = []
            for label, base_value, value, diff, low, high in bootstrap(a, b, rng):
                beyond = low > 0 or high < 0
                lines.append(f"<tr{' class=beyond' if beyond else ''}><th>{esc(label)}</th>"
                             f"<td>{fmt(base_value)}</td><td>{fmt(value)}</td>"
                             f"<td>{diff:+.3f}</td><td>{low:+.3f} to {high:+.3f}</td>"
                             f"<td>{'beyond chance' if beyond else 'within chance'}</td></tr>")
            parts.append(f"<h3>{esc(arm.label)} against {esc(base.label)}, on {shared} "
                         f"seeds</h3>\n<table>\n<tr><th></th><th>{esc(base.label)}</th>"
                         f"<th>{esc(arm.label)}</th><th>difference</th><th>95 % interval</th>"
                         "<th></th></tr>\n" + "\n".join(lines) + "\n</table>")

    parts.append("<h2>Points scored without a move</h2>\n<table>\n<tr><th></th>"
                 + "".join(f"<th>{esc(arm.label)}</th>" for arm in arms) + "</tr>")
    outside = [outside_rows(arm) for arm in arms]
    for i, kind in enumerate(OUTSIDE_KINDS):
        parts.append(f"<tr><th>{kind} lines: lines / points / a game / share of all points</th>"
                     + "".join(f"<td>{o[i][1]} / {o[i][2]} / {o[i][3]:.2f} / {o[i][4]:.1f} %</td>"
                               for o in outside) + "</tr>")
    parts.append("</table>")

    note("counting the presets before a loss")
    parts.append(f"<h2>Preset patterns seen before a loss</h2>\n<p>The patterns drawn in a lost "
                 f"game's last {LOSS_WINDOW} moves against their share of all draws (<code>h"
                 "</code>: the hard table's); the excess is the ratio of the two shares, "
                 "<b>beyond chance</b> where the count is more than 1.96 standard deviations "
                 "from its share's.</p>")
    for arm in arms:
        everything, before = loss_presets(arm)
        lines = "\n".join(
            f"<tr{' class=beyond' if beyond else ''}><th>{esc(p)}</th><td>{count}</td>"
            f"<td>{100 * share:.1f} %</td><td>{100 * share_all:.1f} %</td><td>x{excess:.2f}</td>"
            f"<td>{'beyond chance' if beyond else 'within chance'}</td></tr>"
            for p, count, share, share_all, excess, beyond in preset_rows(everything, before))
        if not lines:
            parts.append(f"<p>{esc(arm.label)}: {sum(before.values())} draws before a loss, no "
                         "pattern drawn there 5 times or more.</p>")
            continue
        parts.append(f"<h3>{esc(arm.label)}: {sum(before.values())} draws before a loss</h3>\n"
                     "<table>\n<tr><th>pattern</th><th>draws before a loss</th><th>share there"
                     "</th><th>share of all draws</th><th>excess</th><th></th></tr>\n"
                     f"{lines}\n</table>")

    note("drawing the plots")
    figures = plots(arms, out)
    parts.append("\n".join(f'<figure><img src="{name}" alt="{esc(title)}"></figure>'
                           for name, title in figures))
    compared = ", ".join(f"{esc(arm.label)} ({arm.n} games)" for arm in arms)
    ran = ""
    if run:
        ran = (f"<p>Run with {esc(str(run.get('program')))} at commit "
               f"{esc(str(run.get('commit')))}; seeds {run.get('seed')} on, game numbers from "
               f"{run.get('first_game')}, {run.get('games_per_store')} games a player; "
               f"{len(run.get('shards', []))} shards on {esc(str(run.get('scheduler')))}.</p>")
    page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Zelvonic balancing report</title>
<style>
body {{ font-family: sans-serif; margin: 2em; color: #222; }}
table {{ border-collapse: collapse; margin-bottom: 2em; }}
th, td {{ border: 1px solid #ccc; padding: 0.3em 0.8em; text-align: left; }}
td {{ text-align: right; font-variant-numeric: tabular-nums; }}
tr.beyond td, tr.beyond th {{ background: #fdebd0; font-weight: bold; }}
figure {{ display: inline-block; margin: 0 1em 1.5em 0; vertical-align: top; }}
</style></head><body>
<h1>Zelvonic balancing report</h1>
<p>{total} games from {esc(source)}: {compared}.</p>
{ran}
{chr(10).join(parts)}
</body></html>
"""
    path = os.path.join(out, "index.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)
    return path, [name for name, _ in figures]


def load(folder):
    import pandas as pd  # noqa: F401  (a missing pandas is said here, once)

    games = read_table(os.path.join(folder, "games.csv"), GAME_COLUMNS)
    if games.empty:
        raise ReportError(f"{os.path.join(folder, 'games.csv')}: holds no game")
    moves = read_table(os.path.join(folder, "moves.csv"), MOVE_COLUMNS)
    run = None
    try:
        with open(os.path.join(folder, "run.json"), encoding="utf-8") as f:
            run = json.load(f)
    except FileNotFoundError:
        pass
    except (OSError, ValueError) as e:
        raise ReportError(f"{os.path.join(folder, 'run.json')}: cannot be read ({e})")
    return split_arms(games, moves), run


def write_runs_index(runs, out):
    """A page listing every run folder in runs, the newest first, with what each compared."""
    esc = html.escape
    lines = []
    for name in sorted(os.listdir(runs), reverse=True):
        folder = os.path.join(runs, name)
        if not os.path.isdir(folder):
            continue
        what = ""
        try:
            with open(os.path.join(folder, "run.json"), encoding="utf-8") as f:
                run = json.load(f)
            what = (f"{', '.join(v['name'] for v in run['variants'])} x "
                    f"{', '.join(run['policies'])}; {run['games']} games each from seed "
                    f"{run['seed']}")
        except (OSError, ValueError, KeyError, TypeError):
            what = "(no readable run.json)"
        page = os.path.join(folder, "index.html")
        link = (f'<a href="{esc(os.path.relpath(page, out))}">{esc(name)}</a>'
                if os.path.exists(page) else f"{esc(name)} (no page)")
        lines.append(f"<li>{link}: {esc(what)}</li>")
    path = os.path.join(out, "index.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Zelvonic '
                "balancing runs</title><style>body { font-family: sans-serif; margin: 2em; }"
                "</style></head><body>\n<h1>Zelvonic balancing runs</h1>\n<ul>\n"
                + "\n".join(lines) + "\n</ul>\n</body></html>\n")
    return path


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dir", nargs="?", help="the directory holding games.csv and moves.csv")
    parser.add_argument("--runs", help="writes the index of the run folders in this directory")
    parser.add_argument("--out", help="where index.html and its plots go (default: DIR)")
    args = parser.parse_args(argv)
    if (args.dir is None) == (args.runs is None):
        parser.error("give either DIR or --runs RUNS")
    started = time.monotonic()
    try:
        try:
            import numpy  # noqa: F401
            import pandas  # noqa: F401
        except ImportError as e:
            raise ReportError(f"{sys.executable} has no {e.name}: install Debian's python3-numpy "
                              "and python3-pandas (scripts/setup) and run it with /usr/bin/python3")
        if args.runs:
            path = write_runs_index(args.runs, args.out or os.path.dirname(
                os.path.abspath(args.runs)))
        else:
            note(f"reading {args.dir}")
            arms, run = load(args.dir)
            path, _ = write_page(arms, args.dir, args.out or args.dir, run)
    except ReportError as e:
        print(f"balance_report: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"balance_report: cannot write {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"balance_report: wrote {path} in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
