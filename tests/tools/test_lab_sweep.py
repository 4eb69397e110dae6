"""The sweep on a real Dask scheduler with two workers on 127.0.0.1, on a local cluster, and its
errors: the merged tables are byte for byte those of one process's run, the variant added.

The runner's bot plays when ZELVONIC_SIM names it (ctest does); a stand-in of the lab
(fixtures/sweep/fake_lab.py) plays variants and policies, which the bot has not."""

import contextlib
import io
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import lab_sweep  # noqa: E402

FAKE_LAB = os.path.join(HERE, "fixtures", "sweep", "fake_lab.py")
SIM = os.environ.get("ZELVONIC_SIM")
PORTS = range(9260, 9280)


def free_ports(count):
    """Ports of our range that nothing listens on now."""
    found = []
    for port in PORTS:
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        found.append(port)
        if len(found) == count:
            return found
    raise unittest.SkipTest("no free port in 9260-9279")


def sweep(*args):
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        code = lab_sweep.main(list(args))
    return code, err.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def with_variant(path, variant):
    """A one-process table with the sweep's variant column added."""
    header, *lines = read(path).decode().splitlines()
    return "".join(f"{line}\n" for line in [header + ",variant"] + [f"{n},{variant}" for n in lines])


class SweepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zelvonic-sweep-test-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        ports = free_ports(8)
        scheduler, scheduler_http, *workers = ports[:6]
        cls.local_http = ports[6:]
        cls.scheduler = f"tcp://127.0.0.1:{scheduler}"
        logs = open(os.path.join(cls.tmp, "dask.log"), "w")
        cls.addClassCleanup(logs.close)

        def start(*command):
            process = subprocess.Popen(command, stdout=logs, stderr=logs, cwd=cls.tmp,
                                       start_new_session=True)
            cls.addClassCleanup(stop, process)
            return process

        def stop(process):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, 9)
            process.wait()

        start("/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", str(scheduler),
              "--no-dashboard", "--dashboard-address", f"127.0.0.1:{scheduler_http}")
        for port, http in zip(workers[::2], workers[1::2]):
            start("/usr/bin/dask-worker", cls.scheduler, "--host", "127.0.0.1", "--worker-port",
                  str(port), "--no-nanny", "--no-dashboard", "--dashboard-address",
                  f"127.0.0.1:{http}", "--nthreads", "1",
                  "--local-directory", cls.tmp)
        import distributed

        warnings.filterwarnings("ignore", category=DeprecationWarning, module="tornado")
        with distributed.Client(cls.scheduler, timeout=20) as client:
            client.wait_for_workers(2, timeout=20)

    def out(self, name):
        return os.path.join(self.tmp, name)

    @unittest.skipUnless(SIM, "ZELVONIC_SIM names no runner")
    def test_the_bots_shards_on_two_workers_merge_into_one_processs_tables(self):
        # Players of two games each from game 29, shards of (rounded up) four games, so the
        # hard table's game 30 and a shard's boundary inside the run both show.
        flags = ["--games", "6", "--seed", "40", "--first-game", "29", "--games-per-store", "2"]
        one = self.out("bot-one")
        subprocess.run([SIM, "--bot", *flags, "--report", one, "--break-dir", one], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        code, err = sweep("--out", self.out("bot-cluster"), "--sim", SIM, "--shard-games", "3",
                          "--scheduler", self.scheduler, *flags)
        self.assertEqual((code, err), (0, ""))
        for name in ("games.csv", "moves.csv"):
            self.assertEqual(read(os.path.join(self.out("bot-cluster"), name)).decode(),
                             with_variant(os.path.join(one, name), "shipped"), name)

    def test_variants_and_policies_merge_in_their_order_on_the_cluster_and_locally(self):
        rules = []
        for name, bonus in (("base.json", 0), ("rich.json", 5)):
            rules.append(os.path.join(self.tmp, name))
            with open(rules[-1], "w") as f:
                f.write(f'{{"bonus": {bonus}}}')
        flags = ["--games", "5", "--seed", "7", "--games-per-store", "5", "--lab", FAKE_LAB,
                 "--rules", rules[0], "--rules", rules[1], "--policy", "greedy", "--policy",
                 "random", "--shard-games", "2"]
        expected = {"games.csv": "", "moves.csv": ""}
        for path in rules:
            for policy in ("greedy", "random"):
                one = self.out(f"one-{os.path.basename(path)}-{policy}")
                subprocess.run([FAKE_LAB, "--policy", policy, "--games", "5", "--seed", "7",
                                "--rules", path, "--report", one], check=True)
                for name in expected:
                    table = with_variant(os.path.join(one, name), os.path.basename(path))
                    expected[name] += table if not expected[name] else table.split("\n", 1)[1]
        local = ["--jobs", "2", "--local-http-ports", ",".join(map(str, self.local_http))]
        for where in (["--scheduler", self.scheduler], local):
            with self.subTest(where=where[0]):
                out = self.out("lab" + where[0])
                self.assertEqual(sweep("--out", out, *flags, *where), (0, ""))
                for name, text in expected.items():
                    self.assertEqual(read(os.path.join(out, name)).decode(), text, name)
                self.assertIn('"policies": [\n  "greedy",\n  "random"\n ]',
                              read(os.path.join(out, "run.json")).decode())

    def test_what_cannot_run_stops_the_sweep_with_one_line(self):
        broken = os.path.join(self.tmp, "broken.json")
        with open(broken, "w") as f:
            f.write("{")
        closed, = free_ports(1)
        lab = ["--lab", FAKE_LAB]
        cases = [
            (lab + ["--rules", os.path.join(self.tmp, "missing.json")],
             "lab_sweep: --rules ", "missing.json: cannot read it (No such file or directory)"),
            (lab + ["--rules", broken, "--scheduler", self.scheduler],
             "lab_sweep: shard broken.json/bot seeds 1-2: fake_lab.py exited 2: broken.json: ",
             '"bonus": cannot be read'),
            (lab + ["--policy", "clever"], "lab_sweep: --policy clever: not a policy", ""),
            (["--sim", "sim", "--policy", "greedy"],
             "lab_sweep: --policy greedy: the runner's bot plays only its own mix", ""),
            (lab + ["--scheduler", f"tcp://127.0.0.1:{closed}", "--connect-timeout", "1"],
             f"lab_sweep: --scheduler tcp://127.0.0.1:{closed}: cannot reach it", ""),
        ]
        for extra, start, within in cases:
            with self.subTest(said=start):
                started = time.monotonic()
                code, err = sweep("--out", self.out("broken"), "--games", "2", *extra)
                self.assertEqual(code, 1)
                self.assertTrue(err.startswith(start), err)
                self.assertIn(within, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertLess(time.monotonic() - started, 30)


if __name__ == "__main__":
    unittest.main()
