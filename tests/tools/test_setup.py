"""scripts/setup on a copy of the project, with apt-get, npm and dpkg-query replaced by stand-ins
that write down how they were called: each command installs only what it needs, and with
everything present nothing is fetched."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# dpkg-query says every package is installed but those in $MISSING; apt-get and npm note their
# arguments, and make what they would have fetched.
STANDINS = {
    "dpkg-query": """#!/bin/sh
for p in "$@"; do last=$p; done
case " $MISSING " in *" $last "*) exit 1 ;; esac
printf 'install ok installed'
""",
    "apt-get": """#!/bin/sh
echo "apt-get $*" >> "$CALLS"
if [ "$1" = source ]; then mkdir -p pugixml-1.13/src && : > pugixml-1.13/src/pugixml.cpp; fi
""",
    "npm": """#!/bin/sh
echo "npm $*" >> "$CALLS"
mkdir -p node_modules/playwright-core node_modules/puppeteer-core
""",
    "tee": """#!/bin/sh
echo "tee $*" >> "$CALLS"
cat > /dev/null
""",
}


class SetupTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="zelvonic-setup-test-"))
        (self.dir / "scripts").mkdir()
        shutil.copy(ROOT / "scripts" / "setup", self.dir / "scripts" / "setup")
        (self.dir / "tests" / "web").mkdir(parents=True)
        for name in ("package.json", "package-lock.json"):
            shutil.copy(ROOT / "tests" / "web" / name, self.dir / "tests" / "web" / name)
        self.bin = self.dir / "bin"
        self.bin.mkdir()
        for name, text in STANDINS.items():
            path = self.bin / name
            path.write_text(text)
            path.chmod(0o755)
        self.calls = self.dir / "calls.txt"

    def tearDown(self):
        shutil.rmtree(self.dir)

    def setup(self, *args, missing=()):
        self.calls.write_text("")
        env = {
            "PATH": f"{self.bin}:/usr/bin:/bin",
            "HOME": str(self.dir),
            "CALLS": str(self.calls),
            "MISSING": " ".join(missing),
        }
        run = subprocess.run(["bash", str(self.dir / "scripts" / "setup"), *args], env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return self.calls.read_text().splitlines()

    def installed(self, calls):
        lines = [c for c in calls if c.startswith("apt-get install")]
        return set(lines[0].split()[5:]) if lines else set()

    def test_each_command_installs_only_what_it_needs(self):
        everything = ["cmake", "libsdl2-dev", "emscripten", "dpkg-dev", "chromium", "firefox-esr",
                      "xvfb", "clang-format"]
        cases = [
            ((), {"cmake", "libsdl2-dev"}),
            (("--web",), {"cmake", "libsdl2-dev", "emscripten", "dpkg-dev"}),
            (("--web-test",), {"cmake", "libsdl2-dev", "chromium", "firefox-esr", "xvfb"}),
            (("--test",), set(everything)),
        ]
        for args, packages in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.dir / "build", ignore_errors=True)
                calls = self.setup(*args, missing=everything)
                self.assertEqual(self.installed(calls), packages)
                fetched = [c for c in calls if c.startswith(("apt-get source", "npm"))]
                self.assertEqual(bool(fetched), bool(args), calls)

    def test_with_everything_present_nothing_reaches_the_network(self):
        # The first web run fetches pugixml's source and the npm packages, once.
        calls = self.setup("--test")
        self.assertTrue(any(c.startswith("apt-get source") for c in calls), calls)
        self.assertTrue(any(c.startswith("npm ci") for c in calls), calls)
        self.assertTrue((self.dir / "build/web-deps/pugixml/src/pugixml.cpp").exists())
        for args in ((), ("--web",), ("--web-test",), ("--test",)):
            with self.subTest(args=args):
                self.assertEqual(self.setup(*args), [])

    def test_the_npm_packages_follow_the_lock_file(self):
        self.setup("--web-test")
        lock = self.dir / "tests/web/package-lock.json"
        cases = [
            ("a changed lock file", lambda: lock.write_text(lock.read_text() + "\n")),
            ("a driver gone", lambda: shutil.rmtree(self.dir / "build/web-test/node_modules/puppeteer-core")),
        ]
        for name, change in cases:
            with self.subTest(name):
                change()
                calls = self.setup("--web-test")
                self.assertEqual([c for c in calls if c.startswith("npm")],
                                 ["npm ci --ignore-scripts --no-audit --no-fund --loglevel=error"])
                self.assertEqual((self.dir / "build/web-test/package-lock.json").read_text(),
                                 lock.read_text())
                self.assertEqual(self.setup("--web-test"), [])

    def test_an_unknown_option_stops_it(self):
        run = subprocess.run(["bash", str(self.dir / "scripts" / "setup"), "--everything"],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertIn("unknown option '--everything'", run.stderr)


if __name__ == "__main__":
    unittest.main()
