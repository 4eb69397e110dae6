// The bot: whole games through the runner's own lines, the board checked on every frame, and a
// break written as a script that the runner replays to the same break.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "Bot.h"
#include "support/GameFixture.h"

namespace {
using gametest::GameFixture;

class BotTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        char pattern[] = "/tmp/zelvonic-bot-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        GameFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Runs the bot with no other runner alive: the game has one scene and one set of services.
    int runBot(BotOptions options, std::string& said) {
        runner.reset();
        options.resourceDir = RESOURCE_DIR;
        options.breakDir = dir;
        std::ostringstream out;
        const int code = ::runBot(options, out);
        said = out.str();
        return code;
    }

    std::string dir;
};

std::size_t lineCount(const std::string& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

// A report file's lines as column name to field (the bot writes no quoted fields).
std::vector<std::map<std::string, std::string>> csvRows(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitReportFields(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitReportFields(line);
        EXPECT_EQ(fields.size(), header.size()) << file << ": " << line;
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
            row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

TEST_F(BotTest, ShortRunsPlayWholeGamesWithoutABreak) {
    struct Case {
        int games;
        int jobs;
        std::uint32_t seed;  // 122: bombs go off in the rows of the first game's start
    };
    for (const Case c : {Case{12, 1, 122}, Case{25, 2, 11}}) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs");
        BotOptions options;
        options.seed = c.seed;
        options.games = c.games;
        options.jobs = c.jobs;
        options.reportDir = dir;
        // A player takes a bar only once the turn is through: never on a board with no empty
        // row, which the next tick ends.
        options.extraRule = [wasHeld = false](const GameScene& g) mutable {
            const bool isPickUp = g.heldBlock() && !wasHeld;
            wasHeld = g.heldBlock() != nullptr;
            return isPickUp && g.getEmptyRowCount() == 0
                       ? std::string("a bar was taken on a board with no empty row")
                       : std::string();
        };
        std::string said;
        EXPECT_EQ(runBot(options, said), 0) << said;
        EXPECT_NE(said.find(std::to_string(c.games) + " games, "), std::string::npos) << said;
        EXPECT_NE(said.find(" 0 breaks"), std::string::npos) << said;
        // One line a game and one a move, under a header each.
        EXPECT_EQ(lineCount(dir + "/games.csv"), static_cast<std::size_t>(c.games) + 1);
        EXPECT_GT(lineCount(dir + "/moves.csv"), static_cast<std::size_t>(c.games) * 5);
        EXPECT_FALSE(std::filesystem::exists(dir + "/games-0.csv"));
        // The frame-by-frame counts: a game's points and bombs are its rows' points and bombs,
        // a bomb goes off only where rows were cleared, and these games see bombs, fixed runs
        // and preset draws.
        // Every revive has its line, though it may score nothing: it empties the bottom rows.
        std::map<std::string, int> gameBombs, rowBombs, gamePoints, rowPoints, gameRevives,
            reviveLines;
        int fixedRuns = 0, presetMoves = 0;
        for (const auto& g : csvRows(dir + "/games.csv")) {
            gameBombs[g.at("seed") + "/" + g.at("game")] = std::stoi(g.at("bombs"));
            gamePoints[g.at("seed") + "/" + g.at("game")] = std::stoi(g.at("score"));
            if (g.at("revives") != "0")
                gameRevives[g.at("seed") + "/" + g.at("game")] = std::stoi(g.at("revives"));
            fixedRuns += std::stoi(g.at("fixed_runs"));
        }
        for (const auto& m : csvRows(dir + "/moves.csv")) {
            const int bombs = std::stoi(m.at("bombs"));
            rowBombs[m.at("seed") + "/" + m.at("game")] += bombs;
            rowPoints[m.at("seed") + "/" + m.at("game")] += std::stoi(m.at("points"));
            if (m.at("kind") == "revive") ++reviveLines[m.at("seed") + "/" + m.at("game")];
            if (bombs > 0) {
                EXPECT_NE(m.at("rows_cleared"), "0")
                    << m.at("seed") << "/" << m.at("game") << " move " << m.at("move");
            }
            presetMoves += m.at("presets").empty() ? 0 : 1;
        }
        EXPECT_EQ(rowBombs, gameBombs);
        EXPECT_EQ(rowPoints, gamePoints);
        EXPECT_FALSE(gameRevives.empty());
        EXPECT_EQ(reviveLines, gameRevives);
        int allBombs = 0;
        for (const auto& [game, bombs] : gameBombs)
            allBombs += bombs;
        EXPECT_GT(allBombs, 0);
        EXPECT_GT(fixedRuns, 0);
        EXPECT_GT(presetMoves, c.games * 5);
    }
}

// A long-term player: one store over many games from a chosen game number, each game starting
// from what the one before left. Any game of the table replays alone, to the same lines, from
// what its games.csv line says.
TEST_F(BotTest, ALongTermPlayersGamesEachReplayAlone) {
    BotOptions options;
    options.seed = 40;
    options.games = 8;
    options.gamesPerStore = 8;
    options.firstGame = 27;
    options.reportDir = dir;
    std::string said;
    ASSERT_EQ(runBot(options, said), 0) << said;
    const auto games = csvRows(dir + "/games.csv");
    ASSERT_EQ(games.size(), 8u);
    for (std::size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].at("game"), std::to_string(27 + i));
        EXPECT_EQ(games[i].at("seed"), std::to_string(40 + i));
        if (i > 0) {
            EXPECT_EQ(games[i].at("start_best"), games[i - 1].at("high_score"));
        }
    }
    // From game 30 on the hard table comes in.
    bool isHardLate = false;
    for (const auto& m : csvRows(dir + "/moves.csv")) {
        if (std::stoi(m.at("game")) >= 30 && m.at("presets").find('h') != std::string::npos)
            isHardLate = true;
    }
    EXPECT_TRUE(isHardLate);

    auto linesOf = [](const std::string& file, const std::string& seed) {
        std::ifstream in(file);
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(seed + ",", 0) == 0) found.push_back(line);
        }
        return found;
    };
    const std::string seed = games[5].at("seed");
    const std::string again = dir + "/again";
    std::filesystem::create_directory(again);
    const std::string command = std::string(SIM_EXECUTABLE) + " --bot --replay " + dir +
                                "/games.csv:" + seed + " --report " + again + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto gameLine = linesOf(dir + "/games.csv", seed);
    ASSERT_EQ(gameLine.size(), 1u);
    EXPECT_EQ(linesOf(again + "/games.csv", seed), gameLine);
    const auto moveLines = linesOf(dir + "/moves.csv", seed);
    EXPECT_GT(moveLines.size(), 5u);
    EXPECT_EQ(linesOf(again + "/moves.csv", seed), moveLines);
}

// A replay that cannot find its game stops at once with one line that says why.
TEST_F(BotTest, AReplayWithoutItsGameStopsWithOneLine) {
    std::ofstream(dir + "/games.csv")
        << "seed,bot_seed,game,start_best,start_undos,start_hints,start_records\n"
           "3,12,x,0,0,0,0\n";
    struct Case {
        std::string replay;
        std::string said;
    };
    const Case cases[] = {
        {dir + "/games.csv", "--replay takes GAMES_CSV:SEED"},
        {dir + "/none.csv:3", "cannot read " + dir + "/none.csv"},
        {dir + "/games.csv:4", "no game of seed 4"},
        {dir + "/games.csv:3", "line 2: game is not a count: x"},
    };
    for (const Case& c : cases) {
        const std::string command =
            std::string(SIM_EXECUTABLE) + " --bot --replay " + c.replay + " 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            err.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.replay;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Boards the game could never make, and screens that disagree with the game, fed through the
// checker.
TEST_F(BotTest, TheCheckerNamesABrokenBoard) {
    openGame();
    setBoard({"00000000", "00000000", "22033301", "44441000"});
    ASSERT_EQ(BoardChecker::checkGrid(game()), "");
    ASSERT_EQ(BoardChecker::checkRestingBars(game()), "");
    struct Case {
        const char* name;
        std::function<void(GameScene&)> spoil;
        const char* expected;
    };
    const Case cases[] = {
        {"a phantom cell",
         [](GameScene& g) {
             gametest::changeGame(g, [](rules::Game& v) { v.board.grid[3][5] = 2; });
         },
         "the cell (row 3, column 5) holds 2 but no bar covers it"},
        {"a cell holding the wrong width",
         [](GameScene& g) {
             gametest::changeGame(g, [](rules::Game& v) { v.board.grid[0][1] = 3; });
         },
         "the cell (row 0, column 1) holds 3 under the bar of width 4 in row 0 from column 0"},
        {"a bar off its cells",
         [](GameScene& g) {
             g.barSprites().front()->setPositionX(g.barSprites().front()->getPosition().x + 20);
         },
         "not on its cells"},
        // The value moves the bar of width 1 in row 0 a cell right; its sprite stays.
        {"a bar whose sprite does not follow the value",
         [](GameScene& g) {
             gametest::changeGame(g, [](rules::Game& v) {
                 for (rules::Bar& b : v.board.bars) {
                     if (b.row == 0 && b.col == 4) b.col = 5;
                 }
                 v.board.grid[0][4] = 0;
                 v.board.grid[0][5] = 1;
             });
         },
         "the bar of width 1 in row 0 from column 5 shows its cell (row 0, column 5) in column 4"},
        {"a bar of the value with no sprite",
         [](GameScene& g) {
             gametest::changeGame(g, [](rules::Game& v) {
                 v.board.bars.push_back({v.board.nextId++, 2, 0, 1, 3, false});
                 v.board.grid[2][0] = 1;
             });
         },
         "the bar of width 1 in row 2 from column 0 has no sprite"},
        {"a sprite left for a bar the value no longer has",
         [](GameScene& g) {
             gametest::changeGame(g, [](rules::Game& v) {
                 const rules::Bar gone = v.board.bars.back();
                 v.board.bars.pop_back();
                 rules::liftBar(v.board.grid, gone);
             });
         },
         "5 sprites show the 4 bars of the game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rules::Board board = game().value().board;
        std::vector<engine::Vec2> places;
        for (Block* b : game().barSprites())
            places.push_back(b->getPosition());
        c.spoil(game());
        BoardChecker checker;
        const std::string broke = checker.check(game(), true);
        EXPECT_NE(broke.find(c.expected), std::string::npos) << broke;
        changeGame([&](rules::Game& v) { v.board = board; });
        for (std::size_t i = 0; i < places.size(); ++i)
            game().barSprites()[i]->setPosition(places[i]);
    }
    // A settled board with a full row.
    setBoard({"00000000", "11111111"});
    BoardChecker checker;
    std::string broke;
    for (int frame = 0; frame < 20 && broke.empty(); ++frame)
        broke = checker.check(game(), true);  // no tick runs: the clearing never comes
    EXPECT_EQ(broke, "row 0 is full on a settled board");
}

// A bar is held only while a finger is down: a hold that outlives its finger is a board that no
// longer takes a touch. The system's cancel of a drag in a real game leaves nothing held.
TEST_F(BotTest, ABarHeldWithNoFingerDownIsABreak) {
    openGame();
    setBoard({"00010000", "00220000", "11101110"});
    Block* bar = barAt(1, 2);
    const engine::Vec2 p = bar->getPosition();
    std::ostringstream down;
    down << "finger down " << p.x << " " << p.y << "\nframe";
    run(down.str());
    ASSERT_EQ(game().heldBlock(), bar);
    BoardChecker checker;
    EXPECT_EQ(checker.check(game(), true), "");
    run("finger cancel\nframe");
    changeGame([&](rules::Game& v) { v.gridBeforeTouch = v.board.grid; });
    game().pickUpBlock(bar);
    EXPECT_EQ(checker.check(game(), true),
              "the bar of width 2 in row 1 from column 2 is held with no finger down");
    game().cancelHold();

    // A game of its own: a drag cut off by the system, then a drag elsewhere, checked.
    makeRunner(11);
    openGame();
    const engine::Vec2 at = game().barCenter(2, 4, 1);  // the single bar in row 2 at 8 s
    runner.reset();
    std::ostringstream script;
    script << "store hasOpen true\nstore tutorialFinished true\nstore item_return 3\n"
           << "store item_tip 3\nadvance 8\nfinger down " << at.x << " " << at.y << "\nfinger move "
           << at.x - 60 << " " << at.y << "\nfinger cancel\nframe\n"
           << "drag 1 3 -1\nadvance 2\n";
    RunnerOptions options;
    options.seed = 11;
    options.resourceDir = RESOURCE_DIR;
    std::istringstream in(script.str());
    const CheckedRun checked = runChecked(in, options);
    EXPECT_EQ(checked.broke, "");
    EXPECT_EQ(checked.error, "");
}

// What the checker must not call a break: a board frozen in the background between a clear and
// the fall after it, however long the app stays away, and a restart once the game count can
// count no further. A score that falls within one game still is one.
TEST_F(BotTest, TheCheckerSeesOnlyRealBreaks) {
    const std::string start = "store hasOpen true\nstore tutorialFinished true\n";
    const std::string cleared = start + "advance 6\ndrag 1 0 1\n";
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"away mid-clear", cleared + "advance 0.3\nbackground\nadvance 2\nforeground\nadvance 2\n"},
        {"away for long while busy",
         cleared + "advance 0.1\nbackground\nadvance 40\nforeground\nadvance 2\n"},
        {"a restart at the top game count",
         start + "store roundCount 2147483647\nstore savedScore 100\nadvance 6\n"
                 "press root ZZ/top_right/btn_pause\npress pause nod_middle/btn_restart\n"
                 "advance 2\n"},
    };
    runner.reset();
    RunnerOptions options;
    options.seed = 3;
    options.resourceDir = RESOURCE_DIR;
    for (const auto& c : cases) {
        std::istringstream script(c.script);
        const CheckedRun run = runChecked(script, options);
        EXPECT_EQ(run.error, "") << c.name;
        EXPECT_EQ(run.broke, "") << c.name << " (script line " << run.line << ")";
    }

    makeRunner(3);
    openGame();
    BoardChecker checker;
    changeGame([&](rules::Game& v) { v.score = 40; });
    ASSERT_EQ(checker.check(game(), true), "");
    changeGame([&](rules::Game& v) { v.score = 30; });
    EXPECT_EQ(checker.check(game(), true), "the score fell from 40 to 30 within a game");
}

// A check broken on purpose (the score may not reach 30) makes the bot stop at once with a
// script; the runner replays that script to the same state, and the checked replay to the same
// break on the same line.
TEST_F(BotTest, ABreakIsWrittenAsAScriptThatReplaysIt) {
    const BoardChecker::Rule rule = [](const GameScene& g) {
        return g.value().score >= 30 ? "the score reached " + std::to_string(g.value().score)
                                     : std::string();
    };
    BotOptions options;
    options.seed = 4;
    options.games = 5;
    options.extraRule = rule;
    std::string said;
    ASSERT_EQ(runBot(options, said), 1) << said;
    EXPECT_NE(said.find("break in game 1 of seed 4, script line "), std::string::npos) << said;
    EXPECT_NE(said.find("the score reached"), std::string::npos) << said;
    EXPECT_NE(said.find("replayed: the same break"), std::string::npos) << said;
    const std::string script = dir + "/zelvonic-break-4.txt";
    ASSERT_TRUE(std::filesystem::exists(script)) << said;
    const std::size_t at = said.find("script line ") + 12;
    const int line = std::stoi(said.substr(at));
    EXPECT_EQ(lineCount(script), static_cast<std::size_t>(line));

    RunnerOptions runnerOptions;
    runnerOptions.seed = 4;
    runnerOptions.resourceDir = RESOURCE_DIR;
    std::ifstream in(script);
    const CheckedRun replay = runChecked(in, runnerOptions, rule);
    EXPECT_EQ(replay.line, line);
    EXPECT_NE(replay.broke.find("the score reached"), std::string::npos) << replay.broke;

    // The runner program itself: the same score at the end of the script, and no break of the
    // real checks there.
    std::ofstream(script, std::ios::app) << "dump\n";
    const std::string command = std::string(SIM_EXECUTABLE) + " --seed 4 --script " + script;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    const auto state = nlohmann::json::parse(out);
    EXPECT_GE(state["score"].get<int>(), 30);
    EXPECT_EQ(std::system((std::string(SIM_EXECUTABLE) + " --check --seed 4 --script " + script +
                           " > /dev/null")
                              .c_str()),
              0);
}
}  // namespace
