// The lab: its games are the game's (the real bot in the runner and the lab's bot player play
// the same seeds to the same lines and the same lost boards), its runs give the same bytes at
// any number of jobs, any game replays alone, and its players climb as a ladder should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bot.h"
#include "GameScene.h"
#include "GameSettings.h"
#include "Lab.h"

namespace {

class LabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvonic-lab-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string folder(const std::string& name) {
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines of a report without the columns named, so that the bot's and the lab's meet.
    static std::vector<std::string> linesWithout(const std::string& file,
                                                 const std::vector<std::string>& dropped) {
        std::istringstream in(read(file));
        std::string line;
        std::getline(in, line);
        const std::vector<std::string> header = splitReportFields(line);
        std::vector<std::string> lines;
        while (std::getline(in, line)) {
            const std::vector<std::string> fields = splitReportFields(line);
            std::string kept;
            for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i) {
                if (std::find(dropped.begin(), dropped.end(), header[i]) != dropped.end()) continue;
                kept += fields[i] + ',';
            }
            lines.push_back(kept);
        }
        return lines;
    }
    static int runLab(const lab::Options& options) {
        std::ostringstream out, err;
        const int code = lab::runLab(options, out, err);
        EXPECT_EQ(err.str(), "");
        return code;
    }

    std::string dir;
};

// The same seeds played by the real bot through the runner and by the lab's bot player on the
// rules core: every games.csv and moves.csv line is the same (but the bot's virtual seconds),
// and so is the board of every loss, the revived ones too.
TEST_F(LabTest, TheLabsBotPlaysTheBotsGames) {
    struct Run {
        std::uint32_t seed;
        int games;
        int firstGame;
        const rules::Rules* rules;
    };
    // A designer's variant, played by both: more bombs, pressure rows from 300 points.
    rules::Rules variant = rules::shippedRules();
    variant.bombAtMost = 15;
    variant.pressure.from = 300;
    variant.earlyPressure[0].from = 300;
    long long revives = 0, reviveLines = 0, undos = 0, hints = 0, bombs = 0, hardRows = 0;
    for (const Run& run : {Run{1, 30, 1, &rules::shippedRules()},
                           Run{900, 20, 29, &rules::shippedRules()}, Run{4000, 20, 1, &variant}}) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        const std::string tag = std::to_string(run.seed);
        GameSettings::current().rules = run.rules;
        BotOptions bot;
        bot.seed = run.seed;
        bot.games = run.games;
        bot.firstGame = run.firstGame;
        bot.resourceDir = RESOURCE_DIR;
        bot.breakDir = dir;
        bot.reportDir = folder("bot" + tag);
        // Every loss's board, in the order the games lost.
        std::vector<Grid> botLosses;
        bool wasOver = false;
        bot.extraRule = [&](const GameScene& g) {
            const bool isOver = g.value().state == GAME_OVER;
            if (isOver && !wasOver) botLosses.push_back(g.value().board.grid);
            wasOver = isOver;
            return std::string();
        };
        std::ostringstream said;
        ASSERT_EQ(::runBot(bot, said), 0) << said.str();

        lab::Options options;
        options.policy = lab::Policy::Bot;
        options.seed = run.seed;
        options.games = run.games;
        options.firstGame = run.firstGame;
        options.reportDir = folder("lab" + tag);
        options.rules = run.rules;
        ASSERT_EQ(runLab(options), 0);
        GameSettings::current().rules = &rules::shippedRules();

        const auto botGames = linesWithout(bot.reportDir + "/games.csv", {"seconds"});
        EXPECT_EQ(botGames, linesWithout(options.reportDir + "/games.csv", {"seconds", "policy"}));
        EXPECT_EQ(linesWithout(bot.reportDir + "/moves.csv", {}),
                  linesWithout(options.reportDir + "/moves.csv", {"policy"}));

        std::vector<Grid> labLosses;
        for (int p = 0; p < run.games / 10; ++p) {
            lab::Start start = lab::newPlayer(lab::Policy::Bot, run.seed + 10 * p, run.firstGame);
            for (int i = 0; i < 10; ++i) {
                const lab::GameResult r =
                    lab::playGame(lab::Policy::Bot, start, lab::kDefaultMaxMoves, *run.rules);
                labLosses.insert(labLosses.end(), r.lostBoards.begin(), r.lostBoards.end());
                start = r.next;
                start.seed = run.seed + 10 * p + i + 1;
                start.stream = lab::streamOf(lab::Policy::Bot, start.seed);
            }
        }
        EXPECT_EQ(botLosses.size(), labLosses.size());
        EXPECT_TRUE(botLosses == labLosses);

        std::istringstream games(read(bot.reportDir + "/games.csv"));
        std::string line;
        std::getline(games, line);
        while (std::getline(games, line)) {
            const std::vector<std::string> f = splitReportFields(line);
            hints += std::stoi(f[11]);
            undos += std::stoi(f[12]);
            revives += std::stoi(f[13]);
            bombs += std::stoi(f[18]);
        }
        const std::string moves = read(bot.reportDir + "/moves.csv");
        hardRows += std::count(moves.begin(), moves.end(), 'h');
        // Every revive has its line, though it may score nothing: it empties the bottom rows.
        std::istringstream lines(moves);
        std::getline(lines, line);
        while (std::getline(lines, line))
            reviveLines += splitReportFields(line)[3] == "revive" ? 1 : 0;
    }
    // The seeds reach what the comparison has to cover.
    EXPECT_GT(revives, 3);
    EXPECT_EQ(reviveLines, revives);
    EXPECT_GT(undos, 3);
    EXPECT_GT(hints, 20);
    EXPECT_GT(bombs, 3);
    EXPECT_GT(hardRows, 3);
}

// A player's session: the game number counts up on one store and a new player starts again at
// the first game; from game 30 the hard table is drawn from, and not before.
TEST_F(LabTest, ASessionCarriesThePlayersStoreFromGameToGame) {
    lab::Options options;
    options.seed = 40;
    options.games = 30;
    options.firstGame = 25;
    options.gamesPerStore = 15;
    options.reportDir = folder("session");
    ASSERT_EQ(runLab(options), 0);
    std::istringstream games(read(options.reportDir + "/games.csv"));
    std::string line;
    std::getline(games, line);
    int n = 0, best = 0, lastScore = 0;
    while (std::getline(games, line)) {
        const std::vector<std::string> f = splitReportFields(line);
        SCOPED_TRACE(line);
        EXPECT_EQ(std::stoi(f[0]), 40 + n);
        EXPECT_EQ(std::stoi(f[2]), 25 + n % 15);
        // The best the store holds is the best of the player's games before.
        if (n % 15 == 0) best = 0;
        EXPECT_EQ(std::stoi(f[3]), best);
        lastScore = std::stoi(f[7]);
        best = std::max(best, lastScore);
        EXPECT_EQ(f.back(), "random");
        ++n;
    }
    EXPECT_EQ(n, 30);
    std::istringstream moves(read(options.reportDir + "/moves.csv"));
    std::getline(moves, line);
    int hardBefore30 = 0, hardFrom30 = 0;
    while (std::getline(moves, line)) {
        const std::vector<std::string> f = splitReportFields(line);
        const bool hard = f[14].find('h') != std::string::npos;
        (std::stoi(f[1]) < 30 ? hardBefore30 : hardFrom30) += hard ? 1 : 0;
    }
    EXPECT_EQ(hardBefore30, 0);
    EXPECT_GT(hardFrom30, 0);
}

// The same flags give the same bytes whatever the number of jobs, for every player.
TEST_F(LabTest, TheReportIsTheSameAtAnyNumberOfJobs) {
    for (const lab::Policy policy : {lab::Policy::Random, lab::Policy::Bot, lab::Policy::Hint,
                                     lab::Policy::Greedy, lab::Policy::Lookahead}) {
        const std::string name = lab::nameOf(policy);
        SCOPED_TRACE(name);
        lab::Options options;
        options.policy = policy;
        options.seed = 7;
        options.games = policy == lab::Policy::Lookahead ? 8 : 45;
        options.gamesPerStore = 4;
        options.maxMoves = 120;
        options.reportDir = folder(name + "-1");
        ASSERT_EQ(runLab(options), 0);
        options.jobs = 5;
        options.reportDir = folder(name + "-5");
        ASSERT_EQ(runLab(options), 0);
        for (const char* file : {"/games.csv", "/moves.csv"}) {
            const std::string one = read(dir + "/" + name + "-1" + file);
            EXPECT_EQ(one, read(options.reportDir + file)) << file;
            EXPECT_NE(one.find("," + name + "\n"), std::string::npos) << file;
        }
    }
}

// A game from the middle of a session, named by its seed in a report, plays again alone to the
// same line and the same moves; the bot's own report replays in the lab as the bot's games.
TEST_F(LabTest, AnyGameReplaysAloneFromItsLine) {
    const std::string report = folder("whole");
    lab::Options options;
    options.policy = lab::Policy::Hint;
    options.seed = 300;
    options.games = 6;
    options.gamesPerStore = 6;
    options.reportDir = report;
    ASSERT_EQ(runLab(options), 0);
    std::string error;
    const std::optional<lab::Replay> replay = lab::readReplay(report + "/games.csv", 304, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->policy, lab::Policy::Hint);
    EXPECT_EQ(replay->start.game, 5);
    lab::Options alone;
    alone.reportDir = folder("alone");
    std::ostringstream out, err;
    ASSERT_EQ(lab::replayGame(*replay, alone, out, err), 0) << err.str();
    std::string wanted;
    for (std::istringstream in(read(report + "/games.csv")); std::getline(in, wanted);) {
        if (wanted.rfind("304,", 0) == 0) break;
    }
    EXPECT_EQ(out.str(), std::string(lab::kGameCsvHeader) + wanted + "\n");
    std::string moves;
    for (std::istringstream in(read(report + "/moves.csv")); std::getline(in, wanted);) {
        if (wanted.rfind("304,", 0) == 0) moves += wanted + "\n";
    }
    EXPECT_EQ(read(alone.reportDir + "/moves.csv"), lab::kMoveCsvHeader + moves);

    // A report without the policy column is the bot's.
    std::ofstream(dir + "/bot.csv")
        << "seed,bot_seed,game,start_best,start_undos,start_hints,start_records,score\n"
        << "12,99,3,40,1,2,0,77\n";
    const std::optional<lab::Replay> bots = lab::readReplay(dir + "/bot.csv", 12, error);
    ASSERT_TRUE(bots) << error;
    EXPECT_EQ(bots->policy, lab::Policy::Bot);
    EXPECT_EQ(bots->start.stream, 99u);
    EXPECT_EQ(bots->start.best, 40);
}

// A replay that cannot be found or read says what and where in one line.
TEST_F(LabTest, ABadReplayLineIsNamed) {
    const std::string header =
        "seed,bot_seed,game,start_best,start_undos,start_hints,start_records,policy\n";
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::string file = dir + "/games.csv";
    const Case cases[] = {
        {"no such seed", header + "5,1,1,0,0,0,0,bot\n", file + ": no game of seed 9"},
        {"no column", "seed,game\n9,1\n", file + ": line 1: no column bot_seed"},
        {"short line", header + "9,1,1\n", file + ": line 2: 3 fields, the header has 8"},
        {"bad stream", header + "9,x,1,0,0,0,0,bot\n",
         file + ": line 2: bot_seed is not a whole number: x"},
        {"game 0", header + "9,1,0,0,0,0,0,bot\n", file + ": line 2: game is not a count: 0"},
        {"negative best", header + "9,1,1,-4,0,0,0,bot\n",
         file + ": line 2: start_best is not a count: -4"},
        {"unknown policy", header + "9,1,1,0,0,0,0,smart\n",
         file + ": line 2: no policy smart (random, bot, hint, greedy, lookahead)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file) << c.text;
        std::string error;
        EXPECT_FALSE(lab::readReplay(file, 9, error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(lab::readReplay(dir + "/missing.csv", 9, error));
    EXPECT_EQ(error, "cannot read " + dir + "/missing.csv");
}

// The players' own streams: the game draws only for the game, so every player meets the same
// opening; a player's choices come from its stream, named by the player.
TEST_F(LabTest, EachPlayerHasItsOwnStreamAndTheGameItsOwnDraws) {
    std::string opening;
    for (const lab::Policy policy : {lab::Policy::Random, lab::Policy::Bot, lab::Policy::Hint,
                                     lab::Policy::Greedy, lab::Policy::Lookahead}) {
        SCOPED_TRACE(lab::nameOf(policy));
        lab::Start start = lab::newPlayer(policy, 77, 1);
        start.stream = lab::streamOf(policy, 77);
        const lab::GameResult r = lab::playGame(policy, start, 1);
        // The start line, without the policy's name.
        const std::string line = r.moveLines.substr(0, r.moveLines.find('\n'));
        ASSERT_EQ(line.rfind("77,1,0,start,", 0), 0u) << line;
        const std::string game = line.substr(0, line.rfind(','));
        if (opening.empty()) opening = game;
        EXPECT_EQ(game, opening);
    }
    EXPECT_NE(lab::streamOf(lab::Policy::Random, 77), lab::streamOf(lab::Policy::Greedy, 77));
    EXPECT_NE(lab::streamOf(lab::Policy::Random, 77), lab::streamOf(lab::Policy::Random, 78));
}

// The ladder climbs: on the same seeds, each player's median score is above the one before.
TEST_F(LabTest, TheLadderClimbs) {
    std::vector<int> medians;
    for (const lab::Policy policy :
         {lab::Policy::Random, lab::Policy::Bot, lab::Policy::Greedy, lab::Policy::Lookahead}) {
        std::vector<int> scores;
        lab::Start start;
        for (std::uint32_t seed = 500; seed < 530; ++seed) {
            start = lab::newPlayer(policy, seed, 4);
            scores.push_back(lab::playGame(policy, start, 150).score);
        }
        std::sort(scores.begin(), scores.end());
        medians.push_back(scores[scores.size() / 2]);
    }
    for (std::size_t i = 1; i < medians.size(); ++i)
        EXPECT_GT(medians[i], medians[i - 1]) << "rung " << i;
}

TEST(LabOptionsTest, OptionsThatCannotRunAreNamed) {
    struct Case {
        const char* name;
        void (*change)(lab::Options&);
        const char* problem;
    };
    const Case cases[] = {
        {"fine", [](lab::Options&) {}, ""},
        {"no games", [](lab::Options& o) { o.games = 0; }, "--games must be at least 1"},
        {"seeds past the last", [](lab::Options& o) { o.seed = 4294967290u, o.games = 7; },
         "--seed 4294967290 with --games 7 needs game seeds past 4294967295"},
        {"the last seed", [](lab::Options& o) { o.seed = 4294967290u, o.games = 6; }, ""},
        {"no store", [](lab::Options& o) { o.gamesPerStore = 0; },
         "--games-per-store must be at least 1"},
    };
    for (const Case& c : cases) {
        lab::Options options;
        c.change(options);
        EXPECT_EQ(lab::optionsProblem(options), c.problem) << c.name;
    }
}

}  // namespace
