"""The lab's benchmark: the speed of random-slide and greedy games on the rules core over a
number of processes, and the ladder of players (median score and moves, with 95% intervals, on
the same seeds). Prints a table and writes build/lab-bench.json."""
import argparse
import csv
import json
import math
import os
import re
import subprocess
import sys

LAB = "build/release/apps/lab/zelvonic-lab"
LADDER = ("random", "bot", "hint", "greedy", "lookahead")


def run(args):
    done = subprocess.run([LAB] + args, check=True, capture_output=True, text=True)
    return done.stdout.strip()


def speed(policy, games, jobs):
    line = run(["--policy", policy, "--games", str(games), "--jobs", str(jobs)])
    rate = re.search(r"([0-9.]+) s, ([0-9]+) games a second", line)
    return {"policy": policy, "games": games, "jobs": jobs, "seconds": float(rate.group(1)),
            "games_per_second": int(rate.group(2))}


def median_interval(values):
    """The median and a distribution-free 95% interval: the order statistics around it that the
    binomial count of values below the median puts there 95% of the time."""
    xs = sorted(values)
    n = len(xs)
    half = 1.959964 * math.sqrt(n) / 2
    lo = max(0, math.floor(n / 2 - half) - 1)
    hi = min(n - 1, math.ceil(n / 2 + half))
    mid = xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2
    return mid, xs[lo], xs[hi]


def rung(policy, games, seed, jobs, out):
    folder = os.path.join(out, policy)
    os.makedirs(folder, exist_ok=True)
    run(["--policy", policy, "--games", str(games), "--seed", str(seed), "--jobs", str(jobs),
         "--report", folder])
    with open(os.path.join(folder, "games.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    score = median_interval([int(r["score"]) for r in rows])
    moves = median_interval([int(r["moves"]) for r in rows])
    return {"policy": policy, "games": len(rows),
            "capped": sum(r["capped"] == "1" for r in rows),
            "score": {"median": score[0], "low": score[1], "high": score[2]},
            "moves": {"median": moves[0], "low": moves[1], "high": moves[2]}}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--jobs", type=int, default=12)
    parser.add_argument("--games", type=int, default=2000, help="games a rung")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--random-games", type=int, default=1_000_000)
    parser.add_argument("--greedy-games", type=int, default=100_000)
    args = parser.parse_args()
    result = {"speed": [speed("random", args.random_games, args.jobs),
                        speed("greedy", args.greedy_games, args.jobs)],
              "ladder": []}
    for s in result["speed"]:
        print(f"{s['policy']:>9}: {s['games_per_second']:,} games a second on {s['jobs']} "
              f"processes ({s['games']:,} games in {s['seconds']:.1f} s)")
    print(f"\nthe ladder: {args.games:,} games a rung from seed {args.seed}, "
          "median with its 95% interval")
    for policy in LADDER:
        r = rung(policy, args.games, args.seed, args.jobs, "build/lab-bench")
        result["ladder"].append(r)
        sc, mv = r["score"], r["moves"]
        print(f"{policy:>9}: score {sc['median']:,} [{sc['low']:,}, {sc['high']:,}], "
              f"moves {mv['median']:,} [{mv['low']:,}, {mv['high']:,}], "
              f"{r['capped']} capped at the move cap")
    with open("build/lab-bench.json", "w") as f:
        json.dump(result, f, indent=2)
    print("written: build/lab-bench.json")


sys.exit(main())
