"""The balancing report's page from a small report of three games, and its errors for bad files."""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import balance_report  # noqa: E402

FIXTURE = os.path.join(HERE, "fixtures", "balance")
PLOTS = ["scores.png", "moves.png", "minutes.png", "combos.png", "bombs.png", "fixed_runs.png",
         "presets.png", "aids.png", "end_height.png"]


class BalanceReportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def run_tool(self, *args):
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            code = balance_report.main(list(args))
        return code, err.getvalue()

    def test_the_page_shows_every_plot_and_the_summary(self):
        code, err = self.run_tool(FIXTURE, "--out", self.dir)
        self.assertEqual((code, err), (0, ""))
        with open(os.path.join(self.dir, "index.html"), encoding="utf-8") as f:
            page = f.read()
        for name in PLOTS:
            self.assertIn(f'src="{name}"', page)
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", name)
        # The fixture's three games scored 232, 562 and 744.
        self.assertIn("<th>games</th><td>3</td>", page)
        self.assertIn("<th>score: median</th><td>562</td>", page)
        self.assertIn("<th>score: lowest / highest</th><td>232 / 744</td>", page)
        # Games 29 to 31 of one player; the line of the start's rows is no move, but its points
        # count.
        self.assertIn("<th>game numbers: lowest / highest</th><td>29 / 31</td>", page)
        self.assertIn("games 4-29 / games 30 on</th><td>- (0) / 232.0 (1) / 653.0 (2)</td>", page)
        self.assertIn("<th>moves</th><td>108</td>", page)
        self.assertIn("trips away)</th><td>8 (0.5 % of all)</td>", page)
        self.assertIn("minutes a game, the bot&#x27;s virtual play with no time to think", page)

    def broken(self, games=None, moves=None):
        """A copy of the fixture with either file's text replaced (None keeps it, "" empties)."""
        for name, text in (("games.csv", games), ("moves.csv", moves)):
            path = os.path.join(self.dir, name)
            if text is None:
                shutil.copy(os.path.join(FIXTURE, name), path)
            elif text is not False:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
        return self.dir

    def test_a_missing_or_broken_file_is_named_with_its_line(self):
        with open(os.path.join(FIXTURE, "games.csv"), encoding="utf-8") as f:
            games = f.read().splitlines()
        cases = [
            ({"games": False}, "games.csv: cannot read it"),
            ({"moves": ""}, "moves.csv: line 1: the file is empty"),
            ({"games": "seed,game\n1,1\n"}, "games.csv: line 1: the header lacks the column(s) "
                                            "score"),
            ({"games": "\n".join(games[:2] + [games[2].replace(",562,", ",oops,", 1)])},
             "games.csv: line 3: the column score holds 'oops', not a number"),
            ({"games": "\n".join(games[:3] + ["1,3,744"])}, "games.csv: line 4: 3 fields"),
            ({"games": games[0] + "\n"}, "games.csv: holds no game"),
        ]
        for change, said in cases:
            with self.subTest(said=said):
                for name in ("games.csv", "moves.csv"):
                    with contextlib.suppress(FileNotFoundError):
                        os.remove(os.path.join(self.dir, name))
                code, err = self.run_tool(self.broken(**change), "--out",
                                          os.path.join(self.dir, "out"))
                self.assertEqual(code, 1)
                self.assertIn(said, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main()
