"""apps/web/pack_resources.py on a small resource tree: the loading screen's package holds its
layouts and every file they name, and after them the later packages' index, the late package its
files, the game's package all the rest but the excluded, each file lies where the index says,
the same tree gives the same bytes, and a missing name or a broken layout stops it with one
line."""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACK = ROOT / "apps/web/pack_resources.py"

TREE = {
    "res/csb/loading.csb": json.dumps({"root": {"image": "res/image/bg.png", "children": [
        {"font": "res/fonts/Sans.ttf", "text": "res/not/a/file.png"}]}}),
    "res/csb/Zelvonic.csb": json.dumps({"root": {"image": "res/image/board.png"}}),
    "res/image/bg.png": "bg",
    "res/image/board.png": "board",
    "res/fonts/Sans.ttf": "font",
    "res/sound/music.mp3": "music",
    "res/sound/drop.mp3": "drop",
    "res/image/app/icon.png": "icon",
}


class PackResourcesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = Path(self.folder.name) / "Resources"
        self.out = Path(self.folder.name) / "web"
        self.out.mkdir()
        for name, text in TREE.items():
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_text(text)

    def pack(self, *first, late=("res/sound/music.mp3",)):
        return subprocess.run(
            [sys.executable, str(PACK), str(self.root), str(self.out),
             str(self.out.parent / "index.json"), "--first", *first, "--late", *late,
             "--exclude", "res/image/app/"], capture_output=True, text=True)

    def test_three_packages_and_their_index(self):
        done = self.pack("res/csb/loading.csb")
        self.assertEqual(done.returncode, 0, done.stderr)
        index = json.loads((self.out.parent / "index.json").read_text())
        # The page holds the first package's index; the others' lies at the end of that package.
        first = (self.out / "zelvonic.data").read_bytes()
        start, length = index.pop("later")
        self.assertEqual(start + length, len(first))
        later = json.loads(first[start:].decode("utf-8"))
        self.assertEqual(set(index) & set(later), set())
        index.update(later)
        names = {package: [f[0] for f in files] for package, files in index.items()}
        self.assertEqual(names, {
            "zelvonic.data": ["res/csb/loading.csb", "res/fonts/Sans.ttf", "res/image/bg.png"],
            "zelvonic-game.data": ["res/csb/Zelvonic.csb", "res/image/board.png",
                                   "res/sound/drop.mp3"],
            "zelvonic-late.data": ["res/sound/music.mp3"]})
        for package, files in index.items():
            data = (self.out / package).read_bytes()
            if package == "zelvonic.data":
                data = data[:start]
            self.assertEqual(len(data), sum(f[2] for f in files))
            for name, start, length in files:
                self.assertEqual(data[start:start + length], (self.root / name).read_bytes())
        before = {p.name: p.read_bytes() for p in self.out.iterdir()}
        self.pack("res/csb/loading.csb")
        self.assertEqual({p.name: p.read_bytes() for p in self.out.iterdir()}, before)

    def test_a_missing_name_or_a_broken_layout_stops_it(self):
        done = self.pack("res/csb/none.csb")
        self.assertEqual(done.returncode, 1)
        self.assertIn("res/csb/none.csb is not in", done.stderr)
        (self.root / "res/csb/loading.csb").write_text("{ broken")
        done = self.pack("res/csb/loading.csb")
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot read the layout res/csb/loading.csb", done.stderr)
        self.assertEqual(len(done.stderr.strip().splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
