#!/usr/bin/env python3
"""Writes the guard's runner scripts by playing games through the runner's pipe.

Each script is played once: this program reads the state after every move, chooses the next
move (mostly the one that fills the most rows, sometimes a random one, from its own seeded
generator) and writes every line it sent, so the script replays the same game for ever. A
script only needs writing again when a change of the game makes one of its lines impossible
(a drag on a cell no bar covers stops the run); the traces are recorded by guard.py.

    tests/guard/play.py --sim build/release/apps/sim/zelvonic-sim [NAME ...]
"""
import argparse
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS, COLS = 10, 8


def bars_of(board):
    """(row, col, width) of every bar of a grid, by the game's rule: a change of value starts
    a bar, a run of one value is cut into groups of it from the left."""
    bars = []
    for r in range(ROWS):
        c = 0
        while c < COLS:
            v = board[r][c]
            if v == 0:
                c += 1
                continue
            bars.append((r, c, v))
            c += v
    return bars


def settle(board):
    board = [row[:] for row in board]
    moved = True
    while moved:
        moved = False
        for r, c, w in sorted(bars_of(board)):
            k = 0
            while r - k - 1 >= 0 and all(board[r - k - 1][c + i] == 0 for i in range(w)):
                k += 1
            if k:
                for i in range(w):
                    board[r][c + i] = 0
                    board[r - k][c + i] = w
                moved = True
    return board


def full_rows(board):
    return sum(1 for row in board if all(v > 0 for v in row))


def moves(board):
    """Every sideways move of a bar: (row, col, cells)."""
    result = []
    for r, c, w in bars_of(board):
        left = 0
        while c - left - 1 >= 0 and board[r][c - left - 1] == 0:
            left += 1
        right = 0
        while c + w + right < COLS and board[r][c + w + right] == 0:
            right += 1
        result += [(r, c, d) for d in range(-left, right + 1) if d != 0]
    return result


def after(board, move):
    r, c, d = move
    w = board[r][c]
    board = [row[:] for row in board]
    for i in range(w):
        board[r][c + i] = 0
    for i in range(w):
        board[r][c + d + i] = w
    return settle(board)


def choose(board, rng, wander):
    options = moves(board)
    if not options:
        return None
    if rng.random() < wander:
        return rng.choice(options)
    scored = []
    for m in options:
        b = after(board, m)
        height = max((r + 1 for r in range(ROWS) if any(b[r])), default=0)
        scored.append((full_rows(b) * 100 - height, rng.random(), m))
    return max(scored)[2]


class Game:
    def __init__(self, sim, seed):
        self.proc = subprocess.Popen([sim, "--seed", str(seed)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.lines = [f"# seed {seed}"]
        self.state = None

    def send(self, line):
        self.lines.append(line)
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if line == "dump":
            self.state = json.loads(self.proc.stdout.readline())

    def busy(self):
        s = self.state
        return (any(b["isMoving"] for b in s["blocks"]) or s["isNeedAddPreData"]
                or s["isNeedAddTwoPreData"] or s["isAddingPreData"])

    def settle(self, first=1):
        self.send("advance %g" % first)
        self.send("dump")
        while self.busy() and self.state["gameState"] != 6:
            self.send("advance 0.5")
            self.send("dump")

    def move(self, rng, wander=0.2):
        m = choose(self.state["board"], rng, wander)
        if m is None:
            self.send("advance 1")
            self.send("dump")
            return False
        self.send("drag %d %d %d" % m)
        self.settle()
        return True

    def over(self):
        return self.state["gameState"] == 6

    def finish(self, path):
        self.send("quit")
        self.proc.stdin.close()
        self.proc.wait()
        with open(path, "w") as f:
            f.write("\n".join(self.lines) + "\n")


def tutorial(g, rng):
    # The three guided moves, then the game goes on with the scripted rows until they run out.
    g.settle(6)
    for drag in ("drag 1 0 2", "drag 3 6 -2", "drag 0 0 2"):
        g.send(drag)
        g.settle()
        g.send("advance 3")
        g.send("dump")
    while g.state["gameState"] != 5 and not g.over():
        g.move(rng, 0.1)


def aids(g, rng):
    # Hints before some moves, undos after some; the counters run out and ask for videos.
    g.send("store tutorialFinished true")
    g.settle(6)
    for n in range(70):
        if g.over():
            break
        if n % 4 == 0:
            g.send("press root ZZ/btn_tip")
            g.send("advance 0.5")
            g.send("dump")
        g.move(rng)
        if n % 6 == 3:
            g.send("press root ZZ/btn_return")
            g.settle()


def play_out(g, rng, limit, wander):
    for _ in range(limit):
        if g.over():
            return
        g.move(rng, wander)


def revive(g, rng):
    g.send("store tutorialFinished true")
    g.send("platform rewarded-ready 1")
    g.settle(6)
    play_out(g, rng, 400, 0.6)
    g.send("advance 0.5")
    g.send("press continue Node_1/Node_2/btn_rewarded")
    g.send("callback rewardedClosed 1")
    g.send("dump")
    g.settle()
    play_out(g, rng, 400, 0.6)
    # The second end has no offer: the result panel.
    g.send("advance 4")
    g.send("dump")


def restart(g, rng):
    g.send("store tutorialFinished true")
    g.settle(6)
    play_out(g, rng, 400, 0.7)
    g.send("advance 4")
    g.send("press gameover nod_middle/btn_restart")
    g.send("advance 0.5")
    g.send("dump")
    g.settle()
    play_out(g, rng, 8, 0.2)
    # A restart from the pause menu in the middle of a game.
    g.send("press root ZZ/top_right/btn_pause")
    g.send("advance 0.5")
    g.send("press pause nod_middle/btn_restart")
    g.send("advance 0.5")
    g.send("dump")
    g.settle()
    play_out(g, rng, 8, 0.2)


def hard_game(g, rng):
    # A player near the best score gets the hard table, and no fixed runs.
    g.send("store highScore 2000")
    g.send("store savedScore 1500")
    g.send("store roundCount 10")
    long_game(g, rng)


def long_game(g, rng):
    # A long careful game: its clearing passes set bombs off and its rows start fixed runs.
    g.send("store tutorialFinished true")
    g.settle(6)
    play_out(g, rng, 160, 0.05)


def pressure(score, rounds):
    def run(g, rng):
        # A high score on a low board: rows come without a move.
        g.send("store tutorialFinished true")
        g.send("store savedScore %d" % score)
        g.send("store roundCount %d" % rounds)
        g.send("advance 6")
        g.send("dump")
        for _ in range(3):
            g.settle()
        play_out(g, rng, 25, 0.1)
        for _ in range(3):
            g.settle()
    return run


PLANS = {
    "tutorial": (11, tutorial),
    "aids": (23, aids),
    "revive": (5, revive),
    "restart": (8, restart),
    "long": (31, long_game),
    "hard": (47, hard_game),
    "pressure": (13, pressure(600, 10)),
    "pressure-early": (17, pressure(1200, 1)),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True, help="the zelvonic-sim executable")
    parser.add_argument("names", nargs="*", help="scripts to write (default: all)")
    args = parser.parse_args()
    for name in args.names or PLANS:
        seed, plan = PLANS[name]
        g = Game(args.sim, seed)
        plan(g, random.Random(seed))
        g.finish(os.path.join(HERE, "scripts", name + ".script"))
        print(name, len(g.lines), "lines", file=sys.stderr)


if __name__ == "__main__":
    main()
