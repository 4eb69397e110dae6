#!/usr/bin/env python3
"""Kills the scenario runner with SIGKILL at random moments and checks the store it leaves.

One store lives through every round. A round plays the game in the runner (random slides,
and a save after each: `dump` then `background`), kills the runner, then checks that:
  - the store passes SQLite's integrity check;
  - its saved board and score are a whole game that existed before the kill: one the runner
    dumped just before a save, or the one the store held before the round (an ended game is
    saved as an empty board), or one the game saved by itself once a move had settled (the
    round is played again without a kill from a copy of the store, with a dump after every
    line, to list those);
  - its best score is never below the last one the store confirmed (a dump's stored best,
    shown after its write had returned), in this round or any before;
  - the runner opens it again to that game: the first frame of the game screen shows the
    saved board and score, every bar covers exactly its width in cells holding its width, and
    no filled cell lacks a bar. A board saved while bars were falling opens with them landed:
    the same bars in the same columns. An empty saved board opens to a new game, checked the
    same way.
Half of the kills land inside a burst of saves written in one go; the rest at any moment,
the start and the loading screen included.

    tools/kill_test.py [--kills N] [--seed S] [--sim PATH] [--keep DIR]

Exits 1 when any round fails; a failing round's store is copied to DIR (default
build/kill-test/).
"""

import argparse
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ROWS, COLS = 10, 8
PLAYING, OVER = 5, 6
EMPTY = tuple(tuple(0 for _ in range(COLS)) for _ in range(ROWS))
# The world centre of cell (row 0, column 0) and a cell's side, from the main layout.
CELL0_X, CELL0_Y, CELL = 97.5, 292.5, 75.0
FRAME = 1.0 / 60.0


def board_of(dump):
    return tuple(tuple(int(v) for v in row) for row in dump["board"])


def grid_problem(board, blocks=None):
    """Why a board (and its bars, when given) could not be a settled game's, or None."""
    for r, row in enumerate(board):
        c = 0
        while c < COLS:
            v = row[c]
            if v < 0 or v > 4:
                return f"cell {r},{c} holds {v}"
            run = 1
            while c + run < COLS and row[c + run] == v:
                run += 1
            if v > 0 and run % v:
                return f"row {r} has a run of {run} cells of width {v}"
            c += run
    if blocks is None:
        return None
    covered = {}
    for b in blocks:
        r, c, w = b["row"], b["col"], b["width"]
        for k in range(w):
            cell = (r, c + k)
            if not (0 <= r < ROWS and 0 <= c + k < COLS):
                return f"a bar of width {w} at {r},{c} leaves the board"
            if cell in covered:
                return f"two bars share cell {cell[0]},{cell[1]}"
            if board[r][c + k] != w:
                return f"a bar of width {w} at {r},{c} covers a cell holding {board[r][c + k]}"
            covered[cell] = w
    for r in range(ROWS):
        for c in range(COLS):
            if board[r][c] and (r, c) not in covered:
                return f"cell {r},{c} holds {board[r][c]} but no bar covers it"
    return None


def bars(board):
    """Each bar as (row, column, width), read from the board's runs."""
    found = []
    for r, row in enumerate(board):
        c = 0
        while c < COLS:
            v = row[c]
            step = v if v > 0 else 1
            if v > 0:
                found.append((r, c, v))
            c += step
    return found


def is_settled(board):
    """No bar above the bottom row has only empty cells under it."""
    return all(r == 0 or any(board[r - 1][c + k] for k in range(w)) for r, c, w in bars(board))


def slide(rng):
    """Touch lines that press a random cell and slide sideways, as a finger would."""
    row, col = rng.randrange(ROWS), rng.randrange(COLS)
    x, y = CELL0_X + CELL * col, CELL0_Y + CELL * row
    distance = CELL * rng.choice([-3, -2, -1, 1, 2, 3])
    steps = int(abs(distance) // 10) + 1
    lines = [f"touch down {x} {y}"]
    lines += [f"touch move {x + distance * i / steps:.1f} {y}" for i in range(1, steps + 1)]
    lines.append(f"touch up {x + distance:.1f} {y}")
    return lines


def save_group(rng, settle):
    """One move, then the board as it is and a save of it."""
    return slide(rng) + [f"advance {settle}", "dump", "background", "foreground"]


def read_store(path):
    """The integrity verdict, and the saved (board, score) and the best when the file is
    sound."""
    connection = sqlite3.connect(path)
    try:
        verdict = connection.execute("PRAGMA integrity_check").fetchall()
        if verdict != [("ok",)]:
            return "; ".join(v[0] for v in verdict), None, None
        tables = connection.execute(
            "SELECT count(*) FROM sqlite_master WHERE name = 'entries'").fetchone()[0]
        if not tables:
            return "ok", (EMPTY, 0), 0
        values = {k: (t, v) for k, t, v in
                  connection.execute("SELECT key, type, value FROM entries")}
    finally:
        connection.close()

    def number(key):
        entry = values.get(key)
        if entry is None:
            return 0
        if entry[0] != "int" or not isinstance(entry[1], int):
            raise ValueError(f"{key} holds {entry!r}")
        return entry[1]

    board = tuple(tuple(number(f"savedata{r}{c}") for c in range(COLS)) for r in range(ROWS))
    return "ok", (board, number("savedScore")), number("highScore")


class Session:
    """A runner process fed through a pipe; its dumps are collected as they arrive."""

    def __init__(self, sim, store, seed):
        self.seed = seed
        self.sent = []
        self.process = subprocess.Popen(
            [sim, "--store", store, "--seed", str(seed)], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = []
        self.arrived = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.arrived:
                self.lines.append(line)
                self.arrived.notify_all()

    def send(self, lines):
        self.sent += lines
        try:
            self.process.stdin.write("".join(line + "\n" for line in lines))
            self.process.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False

    def wait_for_lines(self, count, timeout):
        with self.arrived:
            return self.arrived.wait_for(lambda: len(self.lines) >= count, timeout)

    def kill(self):
        self.process.kill()  # SIGKILL
        self.process.wait()
        self.reader.join()
        try:
            self.process.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    def dumps(self):
        out = []
        for line in self.lines:
            try:
                out.append(json.loads(line))
            except ValueError:
                pass  # the line the kill cut short
        return out


def play_round(args, rng, store, burst):
    """Plays and kills one session; returns the saved states it shows, whether the kill
    landed inside the burst (None for a kill at a random moment) and the best score the store
    confirmed."""
    session = Session(args.sim, store, rng.randrange(1, 2**31))
    session.send(["store tutorialFinished true", "advance 5.6"])
    inside = None
    if burst:
        # A few moves at the player's pace, then a burst of saves in one write.
        for i in range(rng.randint(1, 3)):
            session.send(save_group(rng, 0.5))
            if not session.wait_for_lines(i + 1, 10):
                break
        before = len(session.lines)
        count = rng.randint(10, 60)
        lines = []
        for _ in range(count):
            if rng.random() < 0.3:
                lines += slide(rng) + ["advance 0.05"]
            lines += ["dump", "background", "foreground"]
        # Kill at a random point of a random save of the burst: once some of its dumps are
        # back, within about one save's time.
        started = time.monotonic()
        session.send(lines)
        target = rng.randrange(count - 1)
        session.wait_for_lines(before + target, 10)
        if target:
            args.save_seconds = (time.monotonic() - started) / target
        time.sleep(rng.uniform(0, args.save_seconds))
        arrived = len(session.lines) - before
        session.kill()
        inside = arrived < count
    else:
        killer = threading.Timer(rng.uniform(0, 1.5), session.process.kill)
        killer.start()
        while killer.is_alive() and session.send(save_group(rng, rng.choice([0.05, 0.3, 1.0]))):
            time.sleep(rng.uniform(0, 0.03))
        killer.join()
        session.kill()
    saved = set()
    confirmed = 0
    for dump in session.dumps():
        if dump.get("scene") is None:
            continue
        confirmed = max(confirmed, dump.get("store", {}).get("highScore", 0))
        if dump["gameState"] == PLAYING:
            saved.add((board_of(dump), dump["score"]))
        elif dump["gameState"] == OVER:
            saved.add((EMPTY, 0))
    return saved, inside, confirmed, session


def saved_by_itself(args, snapshot, session):
    """Every saved game the store holds at some point when the round's lines are played again
    without a kill, on a copy of the store as the round found it."""
    folder = tempfile.mkdtemp(prefix="zelvonic-replay-")
    try:
        store = os.path.join(folder, "store.db")
        for suffix, path in snapshot.items():
            shutil.copyfile(path, store + suffix)
        script = "".join(line + "\ndump\n" for line in session.sent) + "quit\n"
        result = subprocess.run([args.sim, "--store", store, "--seed", str(session.seed)],
                                input=script, capture_output=True, text=True, timeout=300)
        states = set()
        for line in result.stdout.splitlines():
            stored = json.loads(line).get("store", {})
            board = tuple(tuple(stored.get(f"savedata{r}{c}", 0) for c in range(COLS))
                          for r in range(ROWS))
            states.add((board, stored.get("savedScore", 0)))
        return states
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def snapshot_of(store, folder):
    """A copy of the store's files as they are now, by suffix."""
    copies = {}
    for suffix in ("", "-wal"):
        if os.path.exists(store + suffix):
            copies[suffix] = os.path.join(folder, "snapshot.db" + suffix)
            shutil.copyfile(store + suffix, copies[suffix])
        elif os.path.exists(os.path.join(folder, "snapshot.db" + suffix)):
            os.remove(os.path.join(folder, "snapshot.db" + suffix))
    return copies


def remove_store(store):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(store + suffix):
            os.remove(store + suffix)


def reopen(args, store):
    """The first frame of the game screen when the runner opens the store, or a problem."""
    script = ["advance 4"] + [f"advance {FRAME}", "dump"] * int(4 / FRAME) + ["quit"]
    result = subprocess.run([args.sim, "--store", store], input="\n".join(script) + "\n",
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        return None, f"the runner exits {result.returncode}: {result.stderr.strip()}"
    for line in result.stdout.splitlines():
        dump = json.loads(line)
        if dump["blocks"] or dump["scene"] == "game":
            broken = [entry for entry in dump["log"] if "broken" in entry or "damaged" in entry]
            if broken:
                return None, f"the game says: {broken[0]}"
            return dump, None
    return None, "the game screen never opened"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kills", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sim", default="build/release/apps/sim/zelvonic-sim")
    parser.add_argument("--keep", default="build/kill-test")
    args = parser.parse_args()
    args.save_seconds = 0.005  # a first guess at one save's time; measured in each burst
    if not os.access(args.sim, os.X_OK):
        sys.exit(f"kill_test: no runner at {args.sim} (build the release preset first)")

    rng = random.Random(args.seed)
    folder = tempfile.mkdtemp(prefix="zelvonic-kill-")
    store = os.path.join(folder, "store.db")
    before = (EMPTY, 0)
    best = 0  # the highest best score the store has confirmed so far
    bursts = inside = torn = failures = falling = fallen = 0
    started = time.monotonic()
    for round_number in range(1, args.kills + 1):
        burst = round_number % 2 == 0
        snapshot = snapshot_of(store, folder)
        saved, landed, confirmed, session = play_round(args, rng, store, burst)
        best = max(best, confirmed)
        bursts += burst
        inside += bool(landed)

        problem = None
        verdict, state, stored_best = (read_store(store) if os.path.exists(store)
                                       else ("ok", (EMPTY, 0), 0))
        if verdict != "ok":
            problem = f"the integrity check says: {verdict}"
        elif stored_best < best:
            fallen += 1
            problem = f"the best score fell from {best} to {stored_best}"
        elif (state != before and state not in saved and
              state not in saved_by_itself(args, snapshot, session)):
            torn += 1
            problem = f"the store holds a game never dumped before a save (score {state[1]})"
        elif grid_problem(state[0]):
            problem = f"the saved board is broken: {grid_problem(state[0])}"
        else:
            dump, problem = reopen(args, store)
            if dump is not None:
                shown = (board_of(dump), dump["score"])
                landed = (not is_settled(state[0]) and shown[1] == state[1] and
                          sorted((c, w) for _, c, w in bars(shown[0])) ==
                          sorted((c, w) for _, c, w in bars(state[0])))
                if state[0] != EMPTY and shown != state and not landed:
                    problem = f"it opens to another game (score {shown[1]}, saved {state[1]})"
                else:
                    falling += landed
                    problem = grid_problem(shown[0], dump["blocks"])
        if problem:
            failures += 1
            os.makedirs(args.keep, exist_ok=True)
            kept = os.path.join(args.keep, f"failed-{round_number}.db")
            for suffix in ("", "-wal"):
                if os.path.exists(store + suffix):
                    shutil.copyfile(store + suffix, kept + suffix)
            print(f"kill_test: round {round_number} ({'burst' if burst else 'random'}): "
                  f"{problem}; the store is kept as {kept}", file=sys.stderr)
            before = (EMPTY, 0)
            best = 0
            remove_store(store)
        else:
            before = state
        if round_number % 50 == 0 or round_number == args.kills:
            print(f"kill_test: {round_number}/{args.kills} kills, {failures} failed", flush=True)

    shutil.rmtree(folder, ignore_errors=True)
    elapsed = time.monotonic() - started
    print(f"kill_test: {args.kills} kills ({bursts} in bursts of saves, {inside} of them "
          f"before the burst's last save), {torn} torn saves, {fallen} fallen bests, "
          f"{failures} failed rounds, {falling} saved "
          f"while bars fell and opened with them landed, a best of {best} at the end, "
          f"{elapsed:.0f} s")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
