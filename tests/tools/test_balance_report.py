"""The balancing report's page from a small bot report of three games and from an A/B of two
variants and two policies, its figures on hand-made games, the index of runs, and its errors
for bad files."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import balance_report  # noqa: E402
import pandas as pd  # noqa: E402

FIXTURE = os.path.join(HERE, "fixtures", "balance")
FAKE_LAB = os.path.join(HERE, "fixtures", "sweep", "fake_lab.py")
PLOTS = ["scores.png", "moves.png", "minutes.png", "combos.png", "aids.png", "presets.png",
         "survival.png", "hazard_score.png"]


def run_tool(*args):
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = balance_report.main(list(args))
    return code, err.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def arm(games, moves=(), label="a", revives=()):
    """An arm of hand-made games: (seed, game, moves, capped) and move lines (seed, move, kind,
    points, presets), all of game number 5; revives, each game's, none by default."""
    revives = list(revives) or [0] * len(games)
    g = pd.DataFrame([dict(seed=s, game=n, score=0, moves=m, seconds=0.0, hints=0, undos=0,
                           revives=r, most_combo=0, rows_cleared=0, capped=c, bombs=0,
                           fixed_runs=0) for (s, n, m, c), r in zip(games, revives)])
    m = pd.DataFrame([dict(seed=s, game=5, move=n, kind=k, points=p, combo=0, height=0,
                           hard_preset=0, bombs=0, presets=pr) for s, n, k, p, pr in moves],
                     columns=list(balance_report.MOVE_COLUMNS))
    return balance_report.Arm(label, g, m)


class BalanceReportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def page(self, folder):
        with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
            return f.read()

    def test_the_page_shows_every_plot_and_the_summary(self):
        code, err = run_tool(FIXTURE, "--out", self.dir)
        self.assertEqual((code, err), (0, ""))
        page = self.page(self.dir)
        for name in PLOTS:
            self.assertIn(f'src="{name}"', page)
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", name)
        # The end height is the board's full height by construction: it answers nothing.
        self.assertNotIn("height", page)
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
        self.assertIn("<th>start lines: lines / points / a game / share of all points</th>"
                      "<td>1 / 8 / 2.67 / 0.5 %</td>", page)
        # One arm: nothing to compare.
        self.assertNotIn("Differences", page)

    def ab_report(self):
        """Two variants (the second adds 5 points to some scoring moves) x two policies, on the
        same seeds, in the sweep's merged form."""
        tables = {"games.csv": "", "moves.csv": ""}
        for variant, bonus in (("base.json", 0), ("rich.json", 5)):
            rules = os.path.join(self.dir, variant)
            with open(rules, "w") as f:
                f.write(f'{{"bonus": {bonus}}}')
            for policy in ("greedy", "random"):
                out = os.path.join(self.dir, f"{variant}-{policy}")
                subprocess.run([FAKE_LAB, "--policy", policy, "--games", "400", "--seed", "1",
                                "--games-per-store", "40", "--rules", rules, "--report", out],
                               check=True)
                for name in tables:
                    with open(os.path.join(out, name), encoding="utf-8") as f:
                        header, *lines = f.read().splitlines()
                    if not tables[name]:
                        tables[name] = header + ",variant\n"
                    tables[name] += "".join(f"{line},{variant}\n" for line in lines)
        folder = os.path.join(self.dir, "ab")
        os.makedirs(folder)
        for name, text in tables.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        return folder

    def test_an_ab_compares_each_variant_and_policy_on_the_same_seeds_with_intervals(self):
        folder = self.ab_report()
        self.assertEqual(run_tool(folder), (0, ""))
        page = self.page(folder)
        self.assertIn("1600 games from", page)
        # Each variant against the first with the same policy; the policies on the first variant.
        self.assertEqual(
            [line.split(",")[0] for line in page.split("<h3>")[1:4]],
            ["base.json · random against base.json · greedy",
             "rich.json · greedy against base.json · greedy",
             "rich.json · random against base.json · random"])
        rich = page.split("<h3>rich.json · greedy against base.json · greedy, on 400 seeds</h3>")[1]
        rich = rich.split("</table>")[0]
        rows = {r.split("</th>")[0].split(">")[-1]: r for r in rich.split("<tr")[2:]}
        # The bonus raises every score it touches, and changes no game's length.
        self.assertIn("class=beyond", rows["score: mean"])
        self.assertIn("beyond chance", rows["score: mean"])
        self.assertIn("<td>+0.000</td><td>+0.000 to +0.000</td><td>within chance</td>",
                      rows["moves a game: mean"])
        # Seeded: the same tables give the same page, plots and all.
        first = {name: read(os.path.join(folder, name)) for name in ["index.html"] + PLOTS}
        self.assertEqual(run_tool(folder), (0, ""))
        for name, data in first.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_survival_censors_the_capped_games_and_the_hazard_counts_those_at_risk(self):
        # Games lost after 2, 3 and 3 moves; one stopped at the cap after 5.
        alive, deaths, at_risk = balance_report.survival(
            arm([(1, 5, 2, 0), (2, 5, 3, 0), (3, 5, 3, 0), (4, 5, 5, 1)]))[1]
        self.assertEqual(list(at_risk[1:6]), [4, 4, 3, 1, 1])
        self.assertEqual(list(deaths[1:6]), [0, 1, 2, 0, 0])
        self.assertEqual([round(a, 4) for a in alive[1:6]], [1, 0.75, 0.25, 0.25, 0.25])

    def test_the_hazard_by_score_and_the_presets_before_a_loss(self):
        lost = [(1, 1, "random", 10, "3"), (1, 2, "random", 0, "7"), (1, 3, "random", 0, "7")]
        # A lab player's moves are named after it, and are moves all the same.
        capped = [(2, n, "greedy", 20, "3") for n in range(1, 6)]
        a = arm([(1, 5, 3, 0), (2, 5, 5, 1)],
                [(1, 0, "start", 4, "3")] + lost + capped)
        before, losing, game = balance_report.score_hazard(a)[1]
        # Scores before each move: the start's 4 points first; only the lost game's last move
        # is a loss, not the capped game's.
        self.assertEqual(list(before), [4, 14, 14, 0, 20, 40, 60, 80])
        self.assertEqual(list(losing), [False, False, True] + [False] * 5)
        # Each move's game, by its index: a bin counts the games at risk, not their moves.
        self.assertEqual(list(game), [0, 0, 0, 1, 1, 1, 1, 1])
        everything, seen = balance_report.loss_presets(a)
        self.assertEqual(dict(seen), {"7": 2, "3": 1})
        self.assertEqual(dict(everything), {"3": 7, "7": 2})

    def test_a_revives_line_counts_without_a_move_even_when_it_scored_nothing(self):
        # Game 1 revived after its second move and scored 16 in the rows that fell; game 2's
        # revive scored nothing; game 3 had none.
        a = arm([(1, 5, 4, 0), (2, 5, 3, 0), (3, 5, 2, 0)],
                [(1, 0, "start", 8, ""), (1, 1, "random", 0, ""), (1, 2, "random", 0, ""),
                 (1, 2, "revive", 16, ""), (1, 3, "random", 24, ""), (1, 4, "random", 0, ""),
                 (2, 1, "hint", 0, ""), (2, 1, "revive", 0, ""), (2, 2, "random", 0, ""),
                 (2, 3, "random", 0, ""), (3, 1, "random", 0, ""), (3, 2, "random", 0, "")],
                revives=[1, 1, 0])
        self.assertEqual(int(a.is_move.sum()), 9)
        rows = {kind: (lines, points) for kind, lines, points, _, _ in
                balance_report.outside_rows(a)}
        self.assertEqual(rows["revive"], (2, 16))
        self.assertEqual(rows["start"], (1, 8))
        _, figures, _ = balance_report.paired(a, a)
        self.assertEqual(list(figures["rescued"]), [1, 1, 0])
        self.assertEqual(list(figures["outside"]), [24, 0, 0])
        # The moves after a revive start from the points it scored.
        before, _, _ = balance_report.score_hazard(a)[1]
        self.assertEqual(list(before[:4]), [8, 8, 24, 48])

    def test_games_that_took_no_time_draw_no_minutes(self):
        # The lab's games: their length is in moves alone.
        with open(os.path.join(FIXTURE, "games.csv"), encoding="utf-8") as f:
            header, *lines = f.read().splitlines()
        at = header.split(",").index("seconds")
        untimed = [",".join(f if i != at else "0" for i, f in enumerate(line.split(",")))
                   for line in lines]
        self.broken(games="\n".join([header] + untimed) + "\n")
        self.assertEqual(run_tool(self.dir), (0, ""))
        page = self.page(self.dir)
        self.assertIn("<td>- (the lab&#x27;s games take no time)</td>", page)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "minutes.png")))
        for name in set(PLOTS) - {"minutes.png"}:
            self.assertIn(f'src="{name}"', page)

    def test_the_runs_index_lists_every_run_newest_first(self):
        runs = os.path.join(self.dir, "runs")
        for name, run in (("20260101-100000-a", '{"variants": [{"name": "shipped"}], '
                                                '"policies": ["bot"], "games": 5, "seed": 1}'),
                          ("20260102-100000-b", None)):
            os.makedirs(os.path.join(runs, name))
            if run:
                with open(os.path.join(runs, name, "run.json"), "w") as f:
                    f.write(run)
                open(os.path.join(runs, name, "index.html"), "w").close()
        self.assertEqual(run_tool("--runs", runs, "--out", self.dir), (0, ""))
        page = self.page(self.dir)
        self.assertLess(page.index("20260102-100000-b (no page): (no readable run.json)"),
                        page.index('<a href="runs/20260101-100000-a/index.html">20260101-100000-a'
                                   '</a>: shipped x bot; 5 games each from seed 1'))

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
            ({"games": "\n".join(games + games[1:2])}, "games.csv: the seed 1 is there twice"),
        ]
        for change, said in cases:
            with self.subTest(said=said):
                for name in ("games.csv", "moves.csv"):
                    with contextlib.suppress(FileNotFoundError):
                        os.remove(os.path.join(self.dir, name))
                code, err = run_tool(self.broken(**change), "--out",
                                     os.path.join(self.dir, "out"))
                self.assertEqual(code, 1)
                self.assertIn(said, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main()
