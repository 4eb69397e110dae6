#!/usr/bin/env python3
"""The desktop game's cost at rest: starts it under a private Xvfb with Mesa's software GL on a
store whose tutorial is done, waits for the board to rest, and measures the process's CPU share
(all its threads, the software rasteriser's included) and the frames it draws a second, at rest
for --seconds and while a bar is held and slid to and fro by the mouse (xdotool) for 5 s.

Goal: under 15% of a core at rest (a missed goal is reported). The frames drawn at rest are
the crown's sparkle, which draws at its own pace. The exit code is 1 only when the game cannot
be measured. Writes build/desktop-idle.json (each run, and their medians).
Run through scripts/bench-idle, which builds what is missing."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DESIGN = (720, 1280)
CELL = 75
ROWS, COLS = 10, 8
SEED = 11
SETTLE_SECONDS = 12  # the loading screen, the game screen's opening and its first falls
DRAG_SECONDS = 5
TICKS = os.sysconf("SC_CLK_TCK")


def fail(message):
    print("bench-idle: " + message, file=sys.stderr)
    sys.exit(1)


def start_xvfb():
    """A private Xvfb large enough for the 720 x 1280 window; (process, display)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x1440x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            fail("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def board_center():
    """Where the main layout puts the board, in design points (the window is the design)."""
    with open(os.path.join(ROOT, "Resources/res/csb/Zelvonic.csb"), encoding="utf-8") as f:
        layout = json.load(f)
    nodes = [layout["root"]]
    while nodes:
        node = nodes.pop()
        if node.get("name") == "board_center":
            return node["position"]
        nodes.extend(node.get("children", []))
    fail("the main layout has no board_center")


def run_sim(sim, store, lines):
    result = subprocess.run([sim, "--seed", str(SEED), "--store", store], input="\n".join(lines) + "\n",
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail("zelvonic-sim failed: " + result.stderr.strip())
    return result.stdout


def sliding_bar(dump):
    """Window pixels of the centre of a bar with a free cell beside it, and the way it can go."""
    cx, cy = board_center()
    board = dump["board"]
    for bar in dump["blocks"]:
        row, col, width = bar["row"], bar["col"], bar["width"]
        for way, free in ((1, col + width), (-1, col - 1)):
            if 0 <= free < COLS and board[row][free] == 0:
                x = cx - CELL / 2 * (COLS - 1) + CELL * col + CELL / 2 * (width - 1)
                y = cy - CELL / 2 * (ROWS - 1) + CELL * row
                return (round(x), round(DESIGN[1] - y)), way
    fail("no bar on the board can slide")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime and stime


def frame_lines(log_path):
    """(time read, drawn, stepped, seconds) of every --frame-stats line so far."""
    lines = []
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("zelvonic: frames: "):
                words = line.split()
                lines.append((int(words[2]), int(words[4]), float(words[7])))
    return lines


def measure(pid, log_path, seconds, during=None):
    """CPU share and frames drawn a second over `seconds`, while `during` (if any) runs."""
    before_lines = len(frame_lines(log_path)) if log_path else 0
    ticks, start = cpu_ticks(pid), time.monotonic()
    if during:
        during(seconds)
    else:
        time.sleep(seconds)
    cpu = (cpu_ticks(pid) - ticks) / TICKS / (time.monotonic() - start) * 100
    time.sleep(1.1)  # the last second's line
    drawn = None
    if log_path:
        # The lines that came after the start, less the last one (partly after the end).
        lines = frame_lines(log_path)[before_lines + 1:][:max(0, int(seconds) - 1)]
        if lines:
            drawn = sum(l[0] for l in lines) / sum(l[2] for l in lines)
    return cpu, drawn


def one_run(args, work, display, run):
    store = os.path.join(work, "game-%d.db" % run)
    shutil.copy(os.path.join(work, "start.db"), store)
    shutil.copy(os.path.join(work, "start.db"), os.path.join(work, "probe.db"))
    # The game the desktop opens on this store with this seed, as the runner plays it.
    dump = json.loads(run_sim(args.sim, os.path.join(work, "probe.db"),
                              ["advance %d" % SETTLE_SECONDS, "dump", "quit"]).splitlines()[-1])
    (x, y), way = sliding_bar(dump)
    log_path = os.path.join(work, "game-%d.log" % run)
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
    command = [args.game, "--store", store, "--seed", str(SEED), "--no-ads", "--window-size",
               "%dx%d" % DESIGN, "--resources", os.path.join(ROOT, "Resources")]
    if not args.no_frame_stats:
        command.append("--frame-stats")
    with open(log_path, "w") as log:
        game = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(game.pid)], env=env,
                                capture_output=True, text=True, timeout=30).stdout.split()
        if not window:
            fail("the game opened no window; its log is " + log_path)
        time.sleep(SETTLE_SECONDS)
        if game.poll() is not None:
            fail("the game ended; its log is " + log_path)
        stats_log = None if args.no_frame_stats else log_path
        rest = measure(game.pid, stats_log, args.seconds)

        def drag(seconds):
            # Held, then slid half a cell to and fro every half second, and back before the
            # button comes up, so that the board is as it was.
            steps = ["mousemove", "--window", window[0], str(x), str(y), "mousedown", "1"]
            moves = int(seconds / 0.02)
            for i in range(moves):
                phase = (i % 50) / 25
                offset = phase if phase <= 1 else 2 - phase
                steps += ["mousemove", "--window", window[0], str(x + way * round(offset * 37)),
                          str(y), "sleep", "0.02"]
            steps += ["mousemove", "--window", window[0], str(x), str(y), "sleep", "0.2", "mouseup",
                      "1"]
            subprocess.run(["xdotool"] + steps, env=env, check=True, timeout=seconds + 30)

        dragging = measure(game.pid, stats_log, DRAG_SECONDS, during=drag)
    finally:
        game.terminate()
        try:
            game.wait(timeout=30)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
    with open(log_path, encoding="utf-8", errors="replace") as f:
        how = next((l.rsplit("(", 1)[1].rstrip(")\n") for l in f if "frames: " in l), "")
    return {"rest_cpu_percent": rest[0], "rest_drawn_per_s": rest[1],
            "dragging_cpu_percent": dragging[0], "dragging_drawn_per_s": dragging[1],
            "presented": how}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", default=os.path.join(ROOT, "build/release/apps/desktop/zelvonic"))
    parser.add_argument("--sim", default=os.path.join(ROOT, "build/release/apps/sim/zelvonic-sim"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=20, help="at rest, per run")
    parser.add_argument("--no-frame-stats", action="store_true",
                        help="for a game built before --frame-stats: CPU only")
    parser.add_argument("--out", default=os.path.join(ROOT, "build/desktop-idle.json"))
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is missing (scripts/setup --test installs it)")
    for program in (args.game, args.sim):
        if not os.access(program, os.X_OK):
            fail(program + " is not built")

    server, display = start_xvfb()
    runs = []
    try:
        with tempfile.TemporaryDirectory(prefix="zelvonic-idle-") as work:
            # A player who has opened the game and finished the tutorial.
            run_sim(args.sim, os.path.join(work, "start.db"),
                    ["store hasOpen true", "store tutorialFinished true", "advance 1", "quit"])
            for run in range(args.runs):
                result = one_run(args, work, display, run)
                runs.append(result)
                shown = lambda v, unit: "-" if v is None else "%.1f%s" % (v, unit)
                print("run %d: at rest %s of a core, %s frames drawn/s; dragging %s, %s drawn/s%s"
                      % (run + 1, shown(result["rest_cpu_percent"], "%"),
                         shown(result["rest_drawn_per_s"], ""),
                         shown(result["dragging_cpu_percent"], "%"),
                         shown(result["dragging_drawn_per_s"], ""),
                         " (" + result["presented"] + ")" if result["presented"] else ""),
                      flush=True)
    finally:
        server.terminate()
        server.wait()

    def median(key):
        values = [r[key] for r in runs if r[key] is not None]
        return statistics.median(values) if values else None

    summary = {key: median(key) for key in
               ("rest_cpu_percent", "rest_drawn_per_s", "dragging_cpu_percent",
                "dragging_drawn_per_s")}
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        json.dump({"runs": runs, "median": summary}, f, indent=2)
    print("median: at rest %.1f%% of a core (goal: under 15%%)" % summary["rest_cpu_percent"])
    if summary["rest_drawn_per_s"] is not None and summary["dragging_drawn_per_s"]:
        # The crown's sparkle may draw at its own pace, so this one is shown, not judged.
        print("median: %.1f frames drawn/s at rest (the crown's sparkle), %.1f dragging"
              % (summary["rest_drawn_per_s"], summary["dragging_drawn_per_s"]))
    if summary["rest_cpu_percent"] >= 15:
        print("goal missed: CPU at rest")
    print("written to " + os.path.relpath(args.out, ROOT))


if __name__ == "__main__":
    main()
