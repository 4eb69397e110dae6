#!/usr/bin/env python3
"""Mutation runs over the game's rules: each named mutation is one exact textual change in a
source file. It is applied in place, the fast tests are built and run, and the file is put back
whatever happens. A mutation is caught when a test fails (or the build breaks); it survives when
everything stays green. A mutation whose text is not found exactly once is refused, so the table
cannot rot silently when the code moves.

    tests/mutation/mutate.py                 # every mutation
    tests/mutation/mutate.py pressure-late   # the named ones only (a prefix picks a group)
    tests/mutation/mutate.py --list
"""

import argparse
import os
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "release"

R = "Classes/rules/"
J = R + "rules.json"  # the shipped rules file, which the build carries into the rules core

# name: (file, text, replacement). The text must appear exactly once in the file.
MUTATIONS = {
    # The combo.
    "combo-not-counted": (R + "Game.cpp", "    ++game.comboCount;\n", "\n"),
    "combo-rows-from-three": (R + "Turn.cpp", "if (comboCount >= 2) {", "if (comboCount >= 3) {"),
    "combo-fixed-chance-from-six": (R + "Turn.cpp", "comboCount >= 5)", "comboCount >= 6)"),
    "combo-low-board-seven": (R + "Turn.cpp", "height <= 6) out.rowDue", "height <= 7) out.rowDue"),
    "combo-tutorial-low-board-four": (R + "Turn.cpp", "height <= 3 && !twoRowsDue",
                                      "height <= 4 && !twoRowsDue"),
    "combo-kept-on-lift": (R + "Game.cpp", "    game.comboCount = 0;\n    game.eliminateRowCount = 0;\n}",
                           "    game.eliminateRowCount = 0;\n}"),
    # The table re-choice on reaching the best.
    "rechoice-removed": (R + "Game.cpp", "        chooseTable(game, gen);\n        out.tableChosen = true;",
                         "        out.tableChosen = true;"),
    "rechoice-on-hard-table": (R + "Game.cpp", "credit.reachesBest && !game.supply.useHardPreset &&",
                               "credit.reachesBest &&"),
    "rechoice-early-games-two": (R + "RowSupply.cpp", "roundCount <= rules.firstGames",
                                 "roundCount < rules.firstGames"),
    "rechoice-hard-score-plus-one": (J, '"hardBest": 1000', '"hardBest": 1001'),
    "rechoice-settled-games-plus-one": (R + "RowSupply.cpp", "roundCount > rules.randomHardAfter",
                                        "roundCount >= rules.randomHardAfter"),
    # The pressure rows: every bound moved by one.
    "pressure-late-games-from-five": (J, '"earlyGames": 3', '"earlyGames": 4'),
    "pressure-late-score-plus-one": (J, '"from": 501, "height": 5', '"from": 502, "height": 5'),
    "pressure-late-height-minus-one": (J, '"from": 501, "height": 5', '"from": 501, "height": 4'),
    "pressure-first-score-plus-one": (J, '{"from": 501, "height": 3}', '{"from": 502, "height": 3}'),
    "pressure-first-height-plus-one": (J, '{"from": 501, "height": 3}', '{"from": 501, "height": 4}'),
    "pressure-second-score-plus-one": (J, '{"from": 1001, "height": 4}', '{"from": 1002, "height": 4}'),
    "pressure-second-height-plus-one": (J, '{"from": 1001, "height": 4}', '{"from": 1001, "height": 5}'),
    "pressure-third-score-plus-one": (J, '{"from": 3001, "height": 5}', '{"from": 3002, "height": 5}'),
    "pressure-third-height-plus-one": (J, '{"from": 3001, "height": 5}', '{"from": 3001, "height": 6}'),
    # The levels: every bound moved by one, and a level's part of the table.
    "level-two-from-51": (J, '"from": [50, 400, 800]', '"from": [51, 400, 800]'),
    "level-three-from-401": (J, '"from": [50, 400, 800]', '"from": [50, 401, 800]'),
    "level-four-from-801": (J, '"from": [50, 400, 800]', '"from": [50, 400, 801]'),
    "level-one-part-short": (J, '"normalParts": [[0, 14],', '"normalParts": [[0, 13],'),
    "level-dip-never-again": (J, '"dipAtMost": 99', '"dipAtMost": 98'),
    # The clearing.
    "clear-skips-bottom-row": (R + "Board.cpp",
                               "    for (int r = 0; r < kRows; ++r) {\n        if (!isFullRow(board.grid[r])) continue;\n        board.grid[r].fill(0);",
                               "    for (int r = 1; r < kRows; ++r) {\n        if (!isFullRow(board.grid[r])) continue;\n        board.grid[r].fill(0);"),
    "clear-skips-top-row": (R + "Board.cpp",
                            "    for (int r = 0; r < kRows; ++r) {\n        if (!isFullRow(board.grid[r])) continue;\n        board.grid[r].fill(0);",
                            "    for (int r = 0; r < kRows - 1; ++r) {\n        if (!isFullRow(board.grid[r])) continue;\n        board.grid[r].fill(0);"),
    "bomb-misses-below": (R + "Board.cpp", "!covers(bar, r + 1, c) && !covers(bar, r - 1, c)",
                          "!covers(bar, r + 1, c)"),
    "bomb-misses-above": (R + "Board.cpp", "!covers(bar, r + 1, c) && !covers(bar, r - 1, c)",
                          "!covers(bar, r - 1, c)"),
    "bomb-short-by-a-cell": (R + "Board.cpp", "c < bomb.col + bomb.width; ++c", "c < bomb.col + bomb.width - 1; ++c"),
    "bomb-width-not-scored": (R + "Board.cpp", "out.bonusWidth += bar.width;", "out.bonusWidth += 0;"),
    "points-rows-not-doubled": (R + "Board.cpp", "std::pow(2.0, rows - 1) * rows", "std::pow(2.0, rows - 2) * rows"),
    "points-combo-not-doubled": (R + "Board.cpp", "std::pow(2.0, combo) *", "std::pow(2.0, combo - 1) *"),
    "points-bomb-base-seven": (R + "Board.cpp", "(bonusWidth + 8)", "(bonusWidth + 7)"),
    # The supply.
    "fixed-run-five-rows": (J, '"rows": 4', '"rows": 5'),
    "fixed-run-three-rows": (J, '"rows": 4', '"rows": 3'),
    "fixed-run-chance-inclusive": (R + "RowSupply.cpp", "gen.draw(0, 100) < state.fixedModeChance",
                                   "gen.draw(0, 100) <= state.fixedModeChance"),
    "tutorial-rows-end-early": (R + "RowSupply.h", "kLastTutorialRow = 36;", "kLastTutorialRow = 35;"),
    "tutorial-rows-end-late": (R + "RowSupply.cpp", "out.tutorialRowsEnd = handedOut >= kLastTutorialRow;",
                               "out.tutorialRowsEnd = handedOut > kLastTutorialRow;"),
    "bomb-cells-rarer": (J, '"bombAtMost": 3', '"bombAtMost": 2'),
    # The turn.
    "second-row-on-two-high": (R + "Turn.cpp", "return height <= 1;", "return height <= 2;"),
    "keep-high-at-one": (R + "Turn.cpp", "keepsBoardHigh && height <= 2", "keepsBoardHigh && height <= 1"),
    "revive-clears-three-rows": (J, '"clearsBottomRows": 4', '"clearsBottomRows": 3'),
    "revive-clears-five-rows": (J, '"clearsBottomRows": 4', '"clearsBottomRows": 5'),
    "tutorial-second-step-four-rows": (R + "Game.cpp", "game.pendingRowCount = 5;", "game.pendingRowCount = 4;"),
    # The turn's own steps, which the scene now plays through the game value.
    "turn-pending-rows-never-end": (R + "Game.cpp", "if (top == TopUp::PendingRow) --game.pendingRowCount;\n",
                                    "\n"),
    "turn-low-board-no-second-row": (R + "Game.cpp", "if (wantsSecondRow(maxRow(game.board.grid))) {",
                                     "if (false) {"),
}

# The fast tests: the rules' program, the game programs about the turn, and the guard.
GAME_TESTS = ["ClearingTest", "TurnTest", "RowSupplyTest", "TutorialTest", "AidsTest", "CoreGameTest",
              "GameEndTest"]
TARGETS = ["RulesTest", "zelvonic-sim"] + GAME_TESTS


def apply(name):
    path, old, new = MUTATIONS[name]
    source = ROOT / path
    text = source.read_text()
    count = text.count(old)
    if count != 1:
        raise SystemExit(f"mutation {name}: its text is found {count} times in {path}, not once")
    return source, text, text.replace(old, new)


def failed_tests(output):
    return sorted(set(re.findall(r"^\[  FAILED  \] (\S+\.\S+)", output, re.M)))


def build():
    return subprocess.run(["cmake", "--build", "--preset", "release", "-j", "3", "--target"] + TARGETS,
                          cwd=ROOT, capture_output=True, text=True)


def run_tests():
    """The first program that fails and its failing tests, or None when all pass."""
    env = dict(os.environ, GTEST_BRIEF="1")
    for program in ["RulesTest"] + GAME_TESTS:
        exe = next(BUILD.rglob(program), None)
        if exe is None or not exe.is_file():
            raise SystemExit(f"no test program {program} under {BUILD}")
        try:
            done = subprocess.run([str(exe)], cwd=exe.parent, capture_output=True, text=True, env=env,
                                  timeout=120)
        except subprocess.TimeoutExpired:
            return program, ["(hangs: no answer in 120 s)"]
        if done.returncode != 0:
            return program, failed_tests(done.stdout) or [f"(exit {done.returncode})"]
    sim = next(p for p in BUILD.rglob("zelvonic-sim") if p.is_file())
    done = subprocess.run([sys.executable, str(ROOT / "tests/guard/guard.py"), "--sim", str(sim)],
                          cwd=ROOT, capture_output=True, text=True)
    if done.returncode != 0:
        return "guard", ["GuardTracesStayTheSame"]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="mutations to run, or prefixes of their names")
    parser.add_argument("--list", action="store_true", help="print the table and stop")
    args = parser.parse_args()
    names = [n for n in MUTATIONS if not args.names or any(n.startswith(p) for p in args.names)]
    if args.names and not names:
        raise SystemExit(f"no mutation is named {' or '.join(args.names)}")
    if args.list:
        for n in names:
            print(f"{n:36} {MUTATIONS[n][0]}")
        return 0
    # Every text is checked before anything is changed.
    for n in names:
        apply(n)
    if build().returncode != 0:
        raise SystemExit("the unchanged tree does not build; fix that first")
    survivors = []
    started = time.monotonic()
    for n in names:
        source, original, mutated = apply(n)
        stat = source.stat()
        try:
            source.write_text(mutated)
            built = build()
            result = ("build", ["(does not compile)"]) if built.returncode != 0 else run_tests()
        finally:
            source.write_text(original)
            os.utime(source, ns=(stat.st_atime_ns, time.time_ns()))
        if result is None:
            survivors.append(n)
            print(f"SURVIVED  {n}", flush=True)
        else:
            program, tests = result
            print(f"caught    {n:36} by {program}: {', '.join(tests[:3])}", flush=True)
    build()  # leave the build as the tree is
    print(f"{len(names) - len(survivors)} caught, {len(survivors)} survived "
          f"in {time.monotonic() - started:.0f} s")
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
