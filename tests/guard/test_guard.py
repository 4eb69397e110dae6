"""guard.py on a copy of its folder, with a stand-in runner that prints a script's "dump TEXT"
lines: it fails whatever it cannot check, and only its --record flag, never the environment,
writes the recordings."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent

SIM = """#!/usr/bin/env python3
import sys
script = sys.argv[sys.argv.index("--script") + 1]
for line in open(script):
    if line.startswith("dump "):
        print(line[5:].rstrip())
"""


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="zelvonic-guard-test-"))
        shutil.copy(HERE / "guard.py", self.dir / "guard.py")
        (self.dir / "scripts").mkdir()
        (self.dir / "traces").mkdir()
        self.sim = self.dir / "sim"
        self.sim.write_text(SIM)
        self.sim.chmod(0o755)
        self.game("a", "one\ntwo\n")
        self.game("b", "three\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def game(self, name, dumps, trace=True):
        lines = "".join(f"dump {d}\n" for d in dumps.splitlines())
        (self.dir / "scripts" / f"{name}.script").write_text(f"# seed 1\nadvance 1\n{lines}")
        if trace:
            (self.dir / "traces" / f"{name}.trace").write_text(dumps)

    def guard(self, *args, **environment):
        env = {k: v for k, v in os.environ.items() if k != "CI"}
        env.update(environment)
        return subprocess.run([sys.executable, str(self.dir / "guard.py"), "--sim", str(self.sim),
                               *args], capture_output=True, text=True, env=env)

    def trace(self, name):
        path = self.dir / "traces" / f"{name}.trace"
        return path.read_text() if path.exists() else None

    def test_recordings_that_match_pass_and_one_changed_dump_fails(self):
        self.assertEqual(self.guard().returncode, 0)
        (self.dir / "traces" / "b.trace").write_text("thrée\n")
        run = self.guard()
        self.assertEqual(run.returncode, 1)
        self.assertIn("b: dump 1 differs from its recording at character 3", run.stderr)

    def test_what_cannot_be_checked_fails_and_nothing_is_written(self):
        def no_trace():
            (self.dir / "traces" / "a.trace").unlink()

        def no_script():
            (self.dir / "scripts" / "b.script").unlink()

        def no_dump():
            self.game("c", "")

        def no_scripts():
            shutil.rmtree(self.dir / "scripts")
            (self.dir / "scripts").mkdir()

        cases = [
            (no_trace, "a: no recording at"),
            (no_script, "b: a recording at"),
            (no_dump, "c: the script dumps nothing"),
            (no_scripts, "no scripts in"),
        ]
        for spoil, message in cases:
            with self.subTest(message):
                self.tearDown()
                self.setUp()
                spoil()
                before = {n: self.trace(n) for n in "abc"}
                # The variable that once recorded in place of comparing records nothing now.
                run = self.guard(ZELVONIC_GUARD_RECORD="1")
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(message, run.stderr)
                self.assertEqual({n: self.trace(n) for n in "abc"}, before)

    def test_a_named_script_that_does_not_exist_fails(self):
        run = self.guard("a", "nosuch")
        self.assertEqual(run.returncode, 1)
        self.assertIn("nosuch: no script at", run.stderr)

    def test_only_the_flag_records_and_never_under_ci(self):
        (self.dir / "traces" / "a.trace").write_text("old\n")
        run = self.guard("--record", CI="true")
        self.assertEqual(run.returncode, 2)
        self.assertIn("a CI run never does", run.stderr)
        self.assertEqual(self.trace("a"), "old\n")
        run = self.guard("--record")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.trace("a"), "one\ntwo\n")
        self.assertEqual(self.guard().returncode, 0)


if __name__ == "__main__":
    unittest.main()
