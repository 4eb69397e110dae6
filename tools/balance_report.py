#!/usr/bin/python3
"""Turns the bot's games.csv and moves.csv into one HTML page of plots for balancing.

    /usr/bin/python3 tools/balance_report.py DIR [--out DIR]

reads DIR/games.csv and DIR/moves.csv (written by `zelvonic-sim --bot --report DIR`) and writes
index.html with its PNG plots beside it (into DIR unless --out says otherwise). A missing or
broken file stops it with one line that names the file and the line.

moves.csv has a line for every move (kind `hint` or `random`) and lines of their own kinds for
what scored outside a move (`start`, `revive`, `undo`, `away`); the move figures count moves only.
"""

import argparse
import csv
import html
import os
import statistics
import sys

GAME_COLUMNS = {
    "seed": int, "game": int, "score": int, "moves": int, "seconds": float, "hints": int,
    "undos": int, "revives": int, "most_combo": int, "rows_cleared": int, "end_height": int,
    "capped": int, "bombs": int, "fixed_runs": int,
}
MOVE_COLUMNS = {
    "seed": int, "game": int, "move": int, "kind": str, "points": int, "combo": int,
    "height": int, "hard_preset": int, "bombs": int, "presets": str,
}


MOVE_KINDS = ("hint", "random")
# The game numbers whose rules differ: the first three games' easier pressure and table, and the
# hard table's chance from game 30 on.
GAME_BANDS = ((1, 3, "games 1-3"), (4, 29, "games 4-29"), (30, None, "games 30 on"))


class ReportError(Exception):
    pass


def only_moves(moves):
    return [m for m in moves if m["kind"] in MOVE_KINDS]


def read_csv(path, columns):
    """The rows of a CSV file as dicts holding the named columns, converted."""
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
        rows = []
        line = 1
        try:
            for fields in reader:
                line = reader.line_num
                if not fields:
                    continue
                if len(fields) != len(header):
                    raise ReportError(f"{path}: line {line}: {len(fields)} fields, the header has "
                                      f"{len(header)}")
                row = {}
                for name, kind in columns.items():
                    text = fields[at[name]]
                    try:
                        row[name] = kind(text)
                    except ValueError:
                        raise ReportError(f"{path}: line {line}: the column {name} holds "
                                          f"'{text}', not a {'number' if kind is not str else 'text'}")
                rows.append(row)
        except (csv.Error, UnicodeDecodeError) as e:
            raise ReportError(f"{path}: line {line + 1}: {e}")
    return rows


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return 0
    k = (len(ordered) - 1) * p / 100
    low = int(k)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (k - low)


def summary(games, moves):
    """The table's figures: (what, value) pairs."""
    scores = [g["score"] for g in games]
    lengths = [g["moves"] for g in games]
    minutes = [g["seconds"] / 60 for g in games]
    drawn = [p for m in moves for p in m["presets"].split(";") if p]
    played = only_moves(moves)
    outside = sum(m["points"] for m in moves if m["kind"] not in MOVE_KINDS)

    def mean(key):
        return statistics.fmean(g[key] for g in games)

    def band_scores():
        parts = []
        for low, high, _ in GAME_BANDS:
            band = [g["score"] for g in games
                    if g["game"] >= low and (high is None or g["game"] <= high)]
            parts.append(f"{statistics.fmean(band):.1f} ({len(band)})" if band else "- (0)")
        return " / ".join(parts)

    return [
        ("games", f"{len(games)}"),
        ("game numbers: lowest / highest", f"{min(g['game'] for g in games)} / "
                                           f"{max(g['game'] for g in games)}"),
        ("score: mean (games) in " + " / ".join(label for _, _, label in GAME_BANDS),
         band_scores()),
        ("games stopped at the move cap", f"{sum(g['capped'] for g in games)}"),
        ("moves", f"{len(played)}"),
        ("points scored outside a move (the start's rows, revives, undos, trips away)",
         f"{outside} ({100 * outside / max(1, sum(scores)):.1f} % of all)"),
        ("score: mean", f"{statistics.fmean(scores):.1f}"),
        ("score: median", f"{statistics.median(scores):.0f}"),
        ("score: 10th / 90th / 99th percentile",
         " / ".join(f"{percentile(scores, p):.0f}" for p in (10, 90, 99))),
        ("score: lowest / highest", f"{min(scores)} / {max(scores)}"),
        ("moves a game: mean / median", f"{statistics.fmean(lengths):.1f} / "
                                        f"{statistics.median(lengths):.0f}"),
        ("minutes a game, the bot's virtual play with no time to think: mean / median",
         f"{statistics.fmean(minutes):.2f} / {statistics.median(minutes):.2f}"),
        ("best combo a game: mean / highest", f"{mean('most_combo'):.2f} / "
                                              f"{max(g['most_combo'] for g in games)}"),
        ("rows cleared a game: mean", f"{mean('rows_cleared'):.1f}"),
        ("bombs set off a game: mean", f"{mean('bombs'):.2f}"),
        ("fixed runs a game: mean", f"{mean('fixed_runs'):.2f}"),
        ("presets drawn (from the hard table)",
         f"{len(drawn)} ({sum(p.startswith('h') for p in drawn)})"),
        ("hints / undos / revives a game: mean",
         f"{mean('hints'):.2f} / {mean('undos'):.2f} / {mean('revives'):.2f}"),
        ("height at the end: median", f"{statistics.median(g['end_height'] for g in games):.0f}"),
        ("height after the move before the last: median",
         f"{statistics.median(heights_before_loss(played) or [0]):.0f}"),
    ]


def integer_bins(values, most=60):
    """Bars one whole number wide (or a few, past `most` of them), centred on the numbers."""
    top = max(values) if values else 0
    step = max(1, -(-(top + 1) // most))
    return [b - 0.5 for b in range(0, top + step + 1, step)]


def heights_before_loss(moves):
    """The board's height after the move before each game's last, the height it was lost from."""
    last_two = {}
    for m in moves:
        key = (m["seed"], m["game"])
        last_two[key] = (last_two.get(key, (None, None))[1], m["height"])
    return [before for before, _ in last_two.values() if before is not None]


def plots(games, moves, out):
    """Draws every plot into out; returns (file, title) pairs in page order."""
    try:
        import matplotlib
    except ImportError:
        raise ReportError(f"{sys.executable} has no matplotlib: install Debian's "
                          "python3-matplotlib (scripts/setup) and run it with /usr/bin/python3")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    drawn = []

    from matplotlib.ticker import MaxNLocator

    def save(fig, name, title):
        for ax in fig.axes:
            ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        fig.suptitle(title)
        fig.tight_layout()
        fig.savefig(os.path.join(out, name), dpi=80)
        plt.close(fig)
        drawn.append((name, title))

    def histogram(name, title, values, xlabel, integer=False, bins=40, clip=None):
        fig, ax = plt.subplots(figsize=(7, 3.6))
        if clip is not None:
            # A few long games would squeeze the rest into one bar: they join the last one.
            over = sum(v > clip for v in values)
            values = [min(v, clip) for v in values]
            if over:
                xlabel += f" ({over} games above {clip:g} in the last bar)"
        ax.hist(values, bins=integer_bins(values) if integer else bins, color="#3a7bd5",
                edgecolor="white")
        ax.set_xlabel(xlabel)
        ax.set_ylabel("games")
        save(fig, name, title)

    def column(key):
        return [g[key] for g in games]

    scores = column("score")
    histogram("scores.png", "Scores", scores, "score at the end of the game", bins=50,
              clip=round(percentile(scores, 99)))
    histogram("moves.png", "Game length in moves", column("moves"), "moves", integer=True)
    minutes = [s / 60 for s in column("seconds")]
    histogram("minutes.png", "Game length in minutes of the bot's virtual play", minutes,
              "minutes of virtual play (the bot takes no time to think)",
              clip=round(percentile(minutes, 99), 2))

    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.6))
    left.hist(column("most_combo"), bins=integer_bins(column("most_combo")), color="#e07b39",
              edgecolor="white")
    left.set_xlabel("best combo in the game")
    left.set_ylabel("games")
    combos = [m["combo"] for m in only_moves(moves) if m["combo"] > 0]
    right.hist(combos, bins=integer_bins(combos), color="#e07b39", edgecolor="white")
    right.set_xlabel("combo of a move that cleared rows")
    right.set_ylabel("moves")
    right.set_yscale("log")
    save(fig, "combos.png", "Combos")

    histogram("bombs.png", "Bombs set off a game", column("bombs"), "bombs", integer=True)
    histogram("fixed_runs.png", "Fixed runs a game", column("fixed_runs"), "fixed runs",
              integer=True)

    fig, ax = plt.subplots(figsize=(9, 3.6))
    normal, hard = [], []
    for m in moves:
        for p in m["presets"].split(";"):
            if p:
                (hard if p.startswith("h") else normal).append(int(p.lstrip("h")))
    top = max(normal + hard + [0])
    ax.hist([normal, hard], bins=[b - 0.5 for b in range(top + 2)], stacked=True,
            color=["#3a7bd5", "#c0392b"], label=["normal table", "hard table"])
    ax.set_xlabel("preset pattern drawn (index in its table)")
    ax.set_ylabel("draws")
    ax.legend()
    save(fig, "presets.png", "Presets drawn")

    fig, axes = plt.subplots(1, 3, figsize=(10, 3.4))
    for ax, key, label in zip(axes, ("hints", "undos", "revives"),
                              ("hints", "undos", "revives")):
        ax.hist(column(key), bins=integer_bins(column(key)), color="#27ae60", edgecolor="white")
        ax.set_xlabel(f"{label} used in the game")
        ax.set_ylabel("games")
    save(fig, "aids.png", "Hints, undos and revives used")

    fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.6))
    for ax, values, label in ((left, column("end_height"), "at the end"),
                              (right, heights_before_loss(only_moves(moves)),
                               "after the move before the last")):
        ax.hist(values, bins=[b - 0.5 for b in range(12)], color="#8e44ad", edgecolor="white")
        ax.set_xlabel(f"rows holding a bar {label}")
        ax.set_ylabel("games")
    save(fig, "end_height.png", "Height of the board when the game ends")
    return drawn


def write_page(games, moves, source, out):
    os.makedirs(out, exist_ok=True)
    figures = plots(games, moves, out)
    rows = "\n".join(f"<tr><th>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>"
                     for k, v in summary(games, moves))
    images = "\n".join(f'<figure><img src="{name}" alt="{html.escape(title)}"></figure>'
                       for name, title in figures)
    page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Zelvonic balancing report</title>
<style>
body {{ font-family: sans-serif; margin: 2em; color: #222; }}
table {{ border-collapse: collapse; margin-bottom: 2em; }}
th, td {{ border: 1px solid #ccc; padding: 0.3em 0.8em; text-align: left; }}
td {{ text-align: right; font-variant-numeric: tabular-nums; }}
figure {{ display: inline-block; margin: 0 1em 1.5em 0; vertical-align: top; }}
</style></head><body>
<h1>Zelvonic balancing report</h1>
<p>{len(games)} games played by the bot, from {html.escape(source)}.</p>
<table>
{rows}
</table>
{images}
</body></html>
"""
    path = os.path.join(out, "index.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page)
    return path, [name for name, _ in figures]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dir", help="the directory holding games.csv and moves.csv")
    parser.add_argument("--out", help="where index.html and its plots go (default: DIR)")
    args = parser.parse_args(argv)
    try:
        games = read_csv(os.path.join(args.dir, "games.csv"), GAME_COLUMNS)
        moves = read_csv(os.path.join(args.dir, "moves.csv"), MOVE_COLUMNS)
        if not games:
            raise ReportError(f"{os.path.join(args.dir, 'games.csv')}: holds no game")
        path, _ = write_page(games, moves, args.dir, args.out or args.dir)
    except ReportError as e:
        print(f"balance_report: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"balance_report: cannot write {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"balance_report: wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
