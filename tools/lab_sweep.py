#!/usr/bin/python3
"""Plays a sweep of rule variants x policies x seed ranges as independent shards on Dask.

    /usr/bin/python3 tools/lab_sweep.py --out DIR [--games N] [--seed S] [--first-game G]
        [--games-per-store K] [--rules FILE]... [--policy NAME]... [--shard-games N]
        [--jobs J | --scheduler tcp://HOST:PORT] [--worker-root DIR] [--lab PATH | --sim PATH]

Each shard is one (variant, policy, seed range) run of the lab (`zelvonic-lab`, when it is
built) or of the runner's bot (`zelvonic-sim --bot`) that writes games.csv and moves.csv. The
shards run on a local cluster of J threads (the machine's cores by default), or on the workers of
the scheduler named. DIR/games.csv and DIR/moves.csv are then the shards' lines in (variant,
policy, seed) order under one header, with a `variant` column at the end: byte for byte what one
run of the whole seed range in one process writes, with that column added. DIR/run.json says what
was run. `--rules shipped` (the default) plays the shipped rules without naming a file.
"""

import argparse
import datetime
import hashlib
import json
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAB = "build/release/apps/lab/zelvonic-lab"
SIM = "build/release/apps/sim/zelvonic-sim"
SHIPPED = "shipped"
POLICIES = ("random", "bot", "hint", "greedy", "lookahead")


class SweepError(Exception):
    pass


def run_shard(shard):
    """Runs one shard's command in a folder of its own; returns its two tables' lines.

    Runs on a worker: it takes only the shard's description, and the rules file comes with it."""
    with tempfile.TemporaryDirectory(prefix="zelvonic-shard-") as work:
        command = []
        for part in shard["command"]:
            if part == "{report}":
                part = work
            elif part == "{rules}":
                part = os.path.join(work, shard["variant"])
                with open(part, "w", encoding="utf-8") as f:
                    f.write(shard["rules_text"])
            command.append(part)
        done = subprocess.run(command, cwd=shard["root"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        said = done.stderr.decode("utf-8", "replace").strip().splitlines()
        if done.returncode != 0:
            # A break of the bot's leaves the script that leads to it: it comes back too.
            kept = {name: open(os.path.join(work, name), "rb").read()
                    for name in sorted(os.listdir(work)) if name.startswith("zelvonic-break-")}
            return {"error": f"{os.path.basename(command[0])} exited {done.returncode}"
                             + (f": {said[-1]}" if said else ""), "files": kept}
        tables = {}
        for name in ("games", "moves"):
            try:
                with open(os.path.join(work, name + ".csv"), "rb") as f:
                    header, _, lines = f.read().partition(b"\n")
            except OSError as e:
                return {"error": f"{os.path.basename(command[0])} wrote no {name}.csv ({e.strerror})"}
            tables[name] = (header, lines)
        return {"tables": tables}


def shard_ranges(games, seed, games_per_store, shard_games):
    """(first seed, games) of each shard: whole players' sessions, so game numbers stay put."""
    size = max(1, -(-shard_games // games_per_store)) * games_per_store
    return [(seed + start, min(size, games - start)) for start in range(0, games, size)]


def find_runner(args):
    if args.lab:
        return "lab", args.lab
    if args.sim:
        return "sim", args.sim
    if os.access(os.path.join(ROOT, LAB), os.X_OK):
        return "lab", LAB
    return "sim", SIM


def read_variants(paths):
    """(name, path, text) of each variant; the shipped rules have no file."""
    variants = []
    for path in paths or [SHIPPED]:
        if path == SHIPPED:
            variants.append((SHIPPED, None, None))
            continue
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as e:
            raise SweepError(f"--rules {path}: cannot read it ({getattr(e, 'strerror', e)})")
        variants.append((os.path.basename(path), path, text))
    names = [name for name, _, _ in variants]
    for name in names:
        if names.count(name) > 1:
            raise SweepError(f"--rules: two variants are named {name}: give their files "
                             "different names")
        if any(c in name for c in ',"\n\r'):
            raise SweepError(f"--rules {name}: a variant's name holds no comma, quote or line break")
    return variants


def command_for(kind, runner, policy, seed, games, args, has_rules):
    command = [runner]
    if kind == "lab":
        command += ["--policy", policy]
    else:
        command += ["--bot", "--break-dir", "{report}"]
    command += ["--games", str(games), "--seed", str(seed), "--first-game", str(args.first_game),
                "--games-per-store", str(args.games_per_store), "--report", "{report}"]
    if has_rules:
        command += ["--rules", "{rules}"]
    return command


def plan(args):
    kind, runner = find_runner(args)
    # The bot's mix by default, on either program: the report a plain run has always drawn.
    policies = args.policy or ["bot"]
    for policy in policies:
        if policy not in POLICIES:
            raise SweepError(f"--policy {policy}: not a policy (they are {', '.join(POLICIES)})")
        if kind == "sim" and policy != "bot":
            raise SweepError(f"--policy {policy}: the runner's bot plays only its own mix "
                             f"('bot'); other policies need the lab ({LAB})")
    if len(set(policies)) != len(policies):
        raise SweepError("--policy: a policy is named twice")
    variants = read_variants(args.rules)
    root = args.worker_root or ROOT
    shards = []
    for name, path, text in variants:
        for policy in policies:
            for seed, games in shard_ranges(args.games, args.seed, args.games_per_store,
                                            args.shard_games):
                shards.append({
                    "variant": name, "policy": policy, "seed": seed, "games": games,
                    "root": root, "rules_text": text,
                    "command": command_for(kind, runner, policy, seed, games, args,
                                           text is not None),
                })
    return kind, runner, variants, policies, shards


class Progress:
    """Shards and games done, the games a second and the time left, on a terminal only."""

    def __init__(self, shards):
        self.total = sum(s["games"] for s in shards)
        self.shards = len(shards)
        self.done = 0
        self.shards_done = 0
        self.start = time.monotonic()
        self.shown = sys.stderr.isatty()

    def add(self, games):
        self.done += games
        self.shards_done += 1
        if not self.shown:
            return
        rate = self.done / max(1e-9, time.monotonic() - self.start)
        left = (self.total - self.done) / rate if rate else 0
        sys.stderr.write(f"\r{self.shards_done}/{self.shards} shards, {self.done}/{self.total} "
                         f"games, {rate:.0f} games a second, {left:.0f} s left   ")
        if self.shards_done == self.shards:
            sys.stderr.write("\n")
        sys.stderr.flush()


def connect(args):
    """A client of the scheduler named, or of a local cluster on this machine's threads."""
    try:
        import cloudpickle
        import distributed
    except ImportError:
        raise SweepError(f"{sys.executable} has no dask.distributed: install Debian's "
                         "python3-distributed (scripts/setup) and run it with /usr/bin/python3")
    # Debian's tornado and distributed warn about each other's event-loop calls: not ours to fix.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado|distributed")
    # A connection that times out leaves a future nobody reads, which asyncio reports on its
    # own, at any moment, in the middle of our one line; the sweep reports its failures itself.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    # Workers need not have this file: the shard's function travels with each task.
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    if args.scheduler:
        try:
            return distributed.Client(args.scheduler, timeout=args.connect_timeout), None
        except (OSError, TimeoutError, ValueError) as e:
            raise SweepError(f"--scheduler {args.scheduler}: cannot reach it ({e})")
    # One worker of J threads in this process: each thread waits on its shard's own process.
    # Its status pages listen on this machine alone.
    scheduler_http, worker_http = args.local_http_ports
    cluster = distributed.LocalCluster(n_workers=1, threads_per_worker=args.jobs,
                                       processes=False,
                                       dashboard_address=f"127.0.0.1:{scheduler_http}",
                                       worker_dashboard_address=f"127.0.0.1:{worker_http}")
    return distributed.Client(cluster), cluster


def run_shards(shards, args, parts):
    """Runs every shard; as each comes back, its lines go into parts, the variant added, so
    that no more than a shard's tables are held at once. Returns each shard's two headers.
    The first shard to fail stops the sweep."""
    import distributed

    client, cluster = connect(args)
    progress = Progress(shards)
    headers = [None] * len(shards)
    try:
        futures = [client.submit(run_shard, shard, pure=False) for shard in shards]
        at = {f.key: i for i, f in enumerate(futures)}
        for future in distributed.as_completed(futures):
            i = at[future.key]
            try:
                result = future.result()
            except Exception as e:  # a worker lost, or the shard's own Python failed
                result = {"error": f"{type(e).__name__}: {e}"}
            future.release()
            s = shards[i]
            if "error" in result:
                client.cancel(futures)
                kept = []
                for name, data in result.get("files", {}).items():
                    kept.append(os.path.join(args.out, name))
                    with open(kept[-1], "wb") as f:
                        f.write(data)
                raise SweepError(f"shard {s['variant']}/{s['policy']} seeds {s['seed']}-"
                                 f"{s['seed'] + s['games'] - 1}: {result['error']}"
                                 + (f" (kept {', '.join(kept)})" if kept else ""))
            tag = b"," + s["variant"].encode("utf-8") + b"\n"
            for name, (header, lines) in result["tables"].items():
                with open(os.path.join(parts, f"{i}.{name}"), "wb") as f:
                    if lines.strip():
                        f.write(tag.join(lines.rstrip(b"\n").split(b"\n")) + tag)
            headers[i] = {name: header for name, (header, _) in result["tables"].items()}
            progress.add(s["games"])
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return headers


def merge(headers, parts, out):
    """Writes each table's lines in the shards' order under one header."""
    for name in ("games", "moves"):
        kinds = {h[name] for h in headers}
        if len(kinds) != 1:
            raise SweepError(f"the shards wrote {name}.csv with different headers: "
                             + " | ".join(sorted(h.decode("utf-8", "replace") for h in kinds)))
        with open(os.path.join(out, name + ".csv"), "wb") as f:
            f.write(kinds.pop() + b",variant\n")
            for i in range(len(headers)):
                with open(os.path.join(parts, f"{i}.{name}"), "rb") as part:
                    shutil.copyfileobj(part, f)


def git_commit():
    try:
        return subprocess.run(["git", "rev-parse", "HEAD"], cwd=ROOT, capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def ports(text):
    try:
        pair = tuple(int(p) for p in text.split(","))
    except ValueError:
        pair = ()
    if len(pair) != 2 or not all(0 <= p <= 65535 for p in pair):
        raise argparse.ArgumentTypeError(f"'{text}' is not two ports with a comma between them")
    return pair


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True, help="where the merged tables and run.json go")
    parser.add_argument("--games", type=int, default=2000, help="games of each variant and policy")
    parser.add_argument("--seed", type=int, default=1, help="the first game's seed")
    parser.add_argument("--first-game", type=int, default=1)
    parser.add_argument("--games-per-store", type=int, default=10)
    parser.add_argument("--rules", action="append",
                        help="a variant's rules file (again for more; 'shipped': the game's own)")
    parser.add_argument("--policy", action="append",
                        help=f"a policy ({', '.join(POLICIES)}; again for more; bot by default)")
    parser.add_argument("--shard-games", type=int, default=500, help="games a shard plays")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="the local cluster's threads (the machine's cores)")
    parser.add_argument("--scheduler", help="tcp://HOST:PORT of a Dask scheduler to run on")
    parser.add_argument("--local-http-ports", type=ports, default=(0, 0),
                        metavar="SCHEDULER,WORKER",
                        help="the local cluster's status pages' ports on 127.0.0.1 (any free)")
    parser.add_argument("--connect-timeout", type=float, default=10, help=argparse.SUPPRESS)
    parser.add_argument("--worker-root", help="the project's folder on the workers (this one's)")
    parser.add_argument("--lab", help="the lab program to run (found in the build by default)")
    parser.add_argument("--sim", help="the runner to run when there is no lab")
    args = parser.parse_args(argv)
    for name in ("games", "first_game", "games_per_store", "shard_games", "jobs"):
        if getattr(args, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be 1 or more")
    if not 0 <= args.seed or args.seed + args.games - 1 > 4294967295:
        parser.error("--seed: the seeds must lie from 0 to 4294967295")
    return args


def main(argv=None):
    args = parse(argv)
    try:
        kind, runner, variants, policies, shards = plan(args)
        os.makedirs(args.out, exist_ok=True)
        started = datetime.datetime.now(datetime.timezone.utc)
        parts = tempfile.mkdtemp(prefix=".shards-", dir=args.out)
        try:
            merge(run_shards(shards, args, parts), parts, args.out)
        finally:
            shutil.rmtree(parts, ignore_errors=True)
        run = {
            "runner": kind, "program": runner, "commit": git_commit(),
            "variants": [{"name": n, "file": p,
                          "sha256": hashlib.sha256(t.encode()).hexdigest() if t else None}
                         for n, p, t in variants],
            "policies": policies, "games": args.games, "seed": args.seed,
            "first_game": args.first_game, "games_per_store": args.games_per_store,
            "scheduler": args.scheduler or f"local, {args.jobs} threads",
            "shards": [{k: s[k] for k in ("variant", "policy", "seed", "games", "command")}
                       for s in shards],
            "started": started.isoformat(timespec="seconds"),
            "seconds": round((datetime.datetime.now(datetime.timezone.utc)
                              - started).total_seconds(), 1),
        }
        with open(os.path.join(args.out, "run.json"), "w", encoding="utf-8") as f:
            json.dump(run, f, indent=1)
            f.write("\n")
    except SweepError as e:
        print(f"lab_sweep: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"lab_sweep: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
