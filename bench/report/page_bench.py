#!/usr/bin/python3
"""Times the balancing report's page for many games, made from a real report's games.

    /usr/bin/python3 bench/report/page_bench.py SOURCE [--games N] [--variants V] [--out DIR]

tiles SOURCE's games.csv and moves.csv (a bot's or a lab's report) into V variants of N games
each on the seeds 1 to N (variant v's game i is the source's game i + v, so the variants
differ), as a sweep merges them, into DIR (build/report-bench), then writes the page and prints
how long it took."""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import balance_report  # noqa: E402


def read(path):
    """A table's header and lines, without a sweep's variant column."""
    with open(path, encoding="utf-8") as f:
        header, *lines = f.read().splitlines()
    if header.endswith(",variant"):
        return header[:-len(",variant")], [line.rsplit(",", 1)[0] for line in lines]
    return header, lines


def tile(source, out, games, variants):
    games_header, game_lines = read(os.path.join(source, "games.csv"))
    moves_header, move_lines = read(os.path.join(source, "moves.csv"))
    moves_of = {}
    for line in move_lines:
        seed, rest = line.split(",", 1)
        moves_of.setdefault(seed, []).append(rest)
    with open(os.path.join(out, "games.csv"), "w", encoding="utf-8") as g, \
            open(os.path.join(out, "moves.csv"), "w", encoding="utf-8") as m:
        g.write(games_header + ",variant\n")
        m.write(moves_header + ",variant\n")
        for v in range(variants):
            tag = f",v{v}.json\n"
            for i in range(games):
                seed, rest = game_lines[(i + v) % len(game_lines)].split(",", 1)
                g.write(f"{i + 1},{rest}{tag}")
                m.write("".join(f"{i + 1},{line}{tag}" for line in moves_of.get(seed, [])))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source")
    parser.add_argument("--games", type=int, default=100_000)
    parser.add_argument("--variants", type=int, default=2)
    parser.add_argument("--out", default="build/report-bench")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    tile(args.source, args.out, args.games, args.variants)
    started = time.monotonic()
    code = balance_report.main([args.out])
    print(f"page_bench: {args.variants} x {args.games} games: "
          f"{time.monotonic() - started:.1f} s")
    return code


if __name__ == "__main__":
    sys.exit(main())
