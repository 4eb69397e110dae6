#!/usr/bin/env python3
"""Finds moves that make combos after the tutorial, for the web benchmark's drags.

usage: find_moves.py SIM [--seed N] [--moves N] [--jobs J]

Plays the tutorial's three moves in the headless runner, then, move by move, tries every slide
of every bar and keeps the one that scores the most (the first such slide on a tie), so that the
game clears rows and chains combos. Prints the moves found as JSON ([row, col, cells] each) and,
on standard error, what each one set off. Run again when the rules change the boards a seed
brings, and put the result in bench/web/bench.mjs.
"""
import argparse
import json
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

TUTORIAL = [(1, 0, 2), (3, 6, -2), (0, 0, 2)]
SETTLE = 15  # seconds of game time after a move: enough for its falls, clears and combos


def script(moves):
    lines = ['advance 6']
    for row, col, cells in moves:
        lines += [f'drag {row} {col} {cells}', f'advance {SETTLE}']
    return '\n'.join(lines + ['dump', 'quit', ''])


def play(sim, seed, moves):
    out = subprocess.run([sim, '--seed', str(seed)], input=script(moves), text=True,
                         capture_output=True, check=True).stdout
    return json.loads([line for line in out.splitlines() if line.startswith('{')][-1])


def slides(state):
    """Every slide of every bar at rest: as far as the free cells beside it allow."""
    board = state['board']
    for block in state['blocks']:
        row, col, width = block['row'], block['col'], block['width']
        if row < 0 or row >= len(board) or block['isMoving']:
            continue
        cells = board[row]
        left = 0
        while col - left - 1 >= 0 and cells[col - left - 1] == 0:
            left += 1
        right = 0
        while col + width + right < len(cells) and cells[col + width + right] == 0:
            right += 1
        for shift in list(range(-left, 0)) + list(range(1, right + 1)):
            yield (row, col, shift)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('sim')
    parser.add_argument('--seed', type=int, default=7)
    parser.add_argument('--moves', type=int, default=8)
    parser.add_argument('--jobs', type=int, default=3)
    parser.add_argument('--lookahead', action='store_true', help='weigh the next move too')
    args = parser.parse_args()
    moves = list(TUTORIAL)
    state = play(args.sim, args.seed, moves)
    found = []
    with ThreadPoolExecutor(args.jobs) as pool:
        for _ in range(args.moves):
            candidates = list(slides(state))
            if not candidates or state['gameState'] == 6:
                break
            results = list(pool.map(lambda m: play(args.sim, args.seed, moves + [m]), candidates))
            # Each slide is worth its own points and the best next slide's after it.
            def outlook(i):
                if not args.lookahead:
                    return results[i]['score']
                nexts = [moves + [candidates[i], m] for m in slides(results[i])]
                return max([s['score'] for s in pool.map(lambda ms: play(args.sim, args.seed, ms),
                                                         nexts)] + [results[i]['score']])
            best = max(range(len(candidates)), key=lambda i: (outlook(i), results[i]['score'], -i))
            move, after = candidates[best], results[best]
            print(f'{list(move)}: +{after["score"] - state["score"]} points, combo '
                  f'{after["comboCount"]}, {after["eliminateRowCount"]} rows', file=sys.stderr)
            moves.append(move)
            found.append(list(move))
            state = after
    print(json.dumps(found))


if __name__ == '__main__':
    main()
