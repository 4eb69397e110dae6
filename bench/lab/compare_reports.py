"""Compares the bot's report with the lab's, line by line: games.csv without the bot's virtual
seconds, moves.csv as it is, the lab's policy column left out. Prints what matched and the first
lines that differ; exits 1 when any does."""
import csv
import sys


def lines(path, dropped):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    keep = [i for i, name in enumerate(rows[0]) if name not in dropped]
    return [[row[i] for i in keep] for row in rows]


def main():
    bot, lab = sys.argv[1], sys.argv[2]
    same = True
    for name, dropped in (("games", {"seconds", "policy"}), ("moves", {"policy"})):
        a = lines(f"{bot}/{name}.csv", dropped)
        b = lines(f"{lab}/{name}.csv", dropped)
        differ = [(x, y) for x, y in zip(a[1:], b[1:]) if x != y]
        if len(a) != len(b):
            differ.append((["%d lines" % (len(a) - 1)], ["%d lines" % (len(b) - 1)]))
        print(f"{name}.csv: {len(a) - 1} lines of the bot, {len(b) - 1} of the lab, "
              f"{len(differ)} differ")
        for x, y in differ[:5]:
            print("  bot:", ",".join(x))
            print("  lab:", ",".join(y))
        same = same and not differ
    if same:
        games = len(lines(f"{bot}/games.csv", set())) - 1
        print(f"all {games} games match move for move")
    sys.exit(0 if same else 1)


main()
