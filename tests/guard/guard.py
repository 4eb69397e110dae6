#!/usr/bin/env python3
"""Replays the guard's runner scripts and compares every dump with its recording.

Each tests/guard/scripts/NAME.script starts with "# seed N"; its recording is
tests/guard/traces/NAME.trace, the runner's output line for line. Nothing passes unchecked: a
script without its recording, a recording without its script, a script that dumps nothing and
an empty scripts folder each fail. A change that is meant to alter the game records the traces
again, by hand and never under CI (the ctest compares only):

    tests/guard/guard.py --sim build/release/apps/sim/zelvonic-sim --record

and the new traces are committed with the change, so the difference shows in review.
"""
import argparse
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "scripts")
TRACES = os.path.join(HERE, "traces")


def seed_of(path):
    with open(path) as f:
        first = f.readline().split()
    if first[:2] != ["#", "seed"] or len(first) != 3 or not first[2].isdigit():
        raise SystemExit(f"{path}: line 1 must be '# seed N'")
    return first[2]


def replay(sim, name):
    script = os.path.join(SCRIPTS, name + ".script")
    run = subprocess.run([sim, "--seed", seed_of(script), "--script", script],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None, f"{name}: the runner stopped with exit code {run.returncode}: {run.stderr}"
    return run.stdout, None


def first_difference(name, got, want):
    got_lines, want_lines = got.splitlines(), want.splitlines()
    for n, (g, w) in enumerate(zip(got_lines, want_lines), 1):
        if g != w:
            at = next(i for i in range(min(len(g), len(w)) + 1)
                      if i == min(len(g), len(w)) or g[i] != w[i])
            return (f"{name}: dump {n} differs from its recording at character {at}:\n"
                    f"  recorded: ...{w[max(0, at - 60):at + 60]}\n"
                    f"  now:      ...{g[max(0, at - 60):at + 60]}")
    return (f"{name}: {len(got_lines)} dumps where {len(want_lines)} were recorded")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sim", required=True, help="the zelvonic-sim executable")
    parser.add_argument("--record", action="store_true",
                        help="write the traces instead of comparing (by hand only, never in CI)")
    parser.add_argument("names", nargs="*", help="scripts to replay (default: all)")
    args = parser.parse_args()
    if args.record and os.environ.get("CI", "").lower() not in ("", "0", "false"):
        print("guard: --record rewrites the recordings, which a CI run never does", file=sys.stderr)
        return 2
    scripts = sorted(f[:-7] for f in os.listdir(SCRIPTS) if f.endswith(".script"))
    failures = []
    if args.names:
        failures += [f"{n}: no script at {os.path.join(SCRIPTS, n + '.script')}"
                     for n in args.names if n not in scripts]
        names = [n for n in args.names if n in scripts]
    else:
        names = scripts
        if not scripts:
            failures.append(f"no scripts in {SCRIPTS}: the guard would check nothing")
        # A recording whose script went would leave its game unguarded without a word.
        if not args.record and os.path.isdir(TRACES):
            failures += [f"{f[:-6]}: a recording at {os.path.join(TRACES, f)} has no script"
                         for f in sorted(os.listdir(TRACES))
                         if f.endswith(".trace") and f[:-6] not in scripts]
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda n: (n, *replay(args.sim, n)), names))
    for name, out, error in results:
        trace = os.path.join(TRACES, name + ".trace")
        if error:
            failures.append(error)
        elif not out:
            failures.append(f"{name}: the script dumps nothing, so it proves nothing")
        elif args.record:
            os.makedirs(TRACES, exist_ok=True)
            with open(trace, "w") as f:
                f.write(out)
            print(f"{name}: recorded {out.count(chr(10))} dumps")
        elif not os.path.exists(trace):
            failures.append(f"{name}: no recording at {trace} (record by hand with --record)")
        else:
            with open(trace) as f:
                want = f.read()
            if out != want:
                failures.append(first_difference(name, out, want))
            else:
                print(f"{name}: {out.count(chr(10))} dumps as recorded")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
