// The scenario runner as QA uses it: the command line, reproducible runs, errors that name
// their line, and a pipe driven one line at a time.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "PlatformBridge.h"
#include "engine/AudioEngine.h"
#include "engine/ImageDecoder.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/TextField.h"
#include "engine/backends/store/SqliteKeyValueStore.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the runner with a script on standard input; `environment` is put before the command
// ("NAME=value ...").
Result runSim(const std::vector<std::string>& args, const std::string& script,
              const std::string& environment = {}) {
    char scriptFile[] = "/tmp/zelvonic-runner-test-XXXXXX";
    const int fd = mkstemp(scriptFile);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    std::string command = environment + " " + std::string(SIM_EXECUTABLE);
    for (const auto& a : args)
        command += " " + a;
    const std::string errFile = std::string(scriptFile) + ".err";
    command += " < " + std::string(scriptFile) + " 2> " + errFile;
    Result result{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    std::remove(scriptFile);
    std::remove(errFile.c_str());
    return result;
}

const char* const kGame =
    "# a short game\n"
    "\n"
    "store hasOpen true\n"
    "store tutorialFinished true\n"
    "advance 6\n"
    "dump\n"
    "drag 0 0 1\n"
    "advance 2.5\n"
    "dump\n";

TEST(RunnerTest, TheSameSeedAndScriptGiveTheSameOutput) {
    const Result a = runSim({"--seed", "42"}, kGame);
    const Result b = runSim({"--seed", "42"}, kGame);
    const Result c = runSim({"--seed", "43"}, kGame);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 2);
}

// Another run on a used runner starts as a new run does, whatever the run before left behind
// (a store, a resized screen, a moved wall clock, a finger down, the background), and opens
// the game screen at once: the same script gives the same output every time.
TEST(RunnerTest, AnotherRunOnTheSameRunnerForgetsTheRunBefore) {
    std::ostringstream out;
    RunnerOptions options;
    options.resourceDir = RESOURCE_DIR;
    Runner runner(options, out);
    ASSERT_TRUE(runner.runLine("advance 7", 1));
    const auto runAgain = [&](const std::string& lines) {
        runner.beginAnotherRun();
        out.str("");
        std::istringstream in(lines);
        EXPECT_EQ(runner.runScript(in), 0) << runner.errorMessage();
        return out.str();
    };
    const std::string script =
        "store tutorialFinished true\nadvance 3\ntouch down 100 300\ntouch move 180 300\n"
        "touch up 180 300\nadvance 1\ndump\n";
    const std::string first = runAgain(script);
    runAgain(
        "store highScore 900\nadvance 2\nframe-size 500x900\nwallclock 90000\n"
        "platform rewarded-ready 1\nfinger down 100 300\nframe 0.5\nbackground\n");
    EXPECT_EQ(runAgain(script), first);
    const auto state = nlohmann::json::parse(first);
    EXPECT_EQ(state["scene"], "game");
    EXPECT_NEAR(state["time"].get<double>(), 4.05, 0.01);
    EXPECT_FALSE(state["store"].contains("highScore") && state["store"]["highScore"] != 0);
    EXPECT_FALSE(state["blocks"].empty());
}

TEST(RunnerTest, ADumpHasEveryKey) {
    const Result r = runSim({}, "dump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto state = nlohmann::json::parse(r.out);
    for (const char* key : {"time",
                            "scene",
                            "gameState",
                            "score",
                            "highScore",
                            "board",
                            "preData",
                            "blocks",
                            "itemReturn",
                            "itemTip",
                            "comboCount",
                            "eliminateRowCount",
                            "isNeedAddPreData",
                            "isNeedAddTwoPreData",
                            "isAddingPreData",
                            "isPaused",
                            "isRelifeUsed",
                            "hasLastStep",
                            "hasReturned",
                            "isTipShown",
                            "roundCount",
                            "useHardPreset",
                            "isFixedMode",
                            "fixedModeChance",
                            "tutorialFinished",
                            "store",
                            "sounds",
                            "music",
                            "calls",
                            "events",
                            "http",
                            "log",
                            "alerts",
                            "timelines"}) {
        EXPECT_TRUE(state.contains(key)) << key;
    }
    EXPECT_EQ(state["scene"], "loading");
    EXPECT_EQ(state["board"].size(), 10u);
}

TEST(RunnerTest, ABadLineStopsTheRunAndNamesItsNumber) {
    struct Case {
        std::string script;
        std::string line;
    };
    const Case cases[] = {
        {"advance 1\nfly away\n", "line 2"},
        {"advance soon\n", "line 1"},
        {"start\nstore roundCount 3\n", "line 2"},
        {"advance 6\ndrag 9 9 1\n", "line 2"},
        {"advance 6\ndrag 1 0 290000000\n", "line 2"},
        {"advance 6\ndrag 1 0 -65\n", "line 2"},
        {"touch sideways 1 2\n", "line 1"},
        {"touch down 1e300 5\n", "line 1"},
        {"store item_tip lots\n", "line 1"},
        {"platform sdk-ready 1 2\n", "line 1"},
        {"platform sdk-ready\n", "line 1"},
        // Seconds to advance: plain decimals up to a day.
        {"advance 1e300\n", "line 1"},
        {"advance 0x7fffffff\n", "line 1"},
        {"advance -1\n", "line 1"},
        {"advance nan\n", "line 1"},
        {"advance inf\n", "line 1"},
        {"advance 1.5.2\n", "line 1"},
        {"advance 86400.01\n", "line 1"},
        {"advance +1\n", "line 1"},
        // The wall clock moves at most 100 years from its start, in all.
        {"wallclock 3155760000\nwallclock 1\n", "line 2"},
        {"wallclock -3155760001\n", "line 1"},
        {"wallclock 9223372036854775807\n", "line 1"},
        {"wallclock 99999999999999999999\n", "line 1"},
        // A recorded game's lines.
        {"frame 1.01\n", "line 1"},
        {"frame -0.1\n", "line 1"},
        {"frame 1e-3\n", "line 1"},
        {"frame 0.1 0.1\n", "line 1"},
        {"finger down 1\n", "line 1"},
        {"finger cancel 1 2\n", "line 1"},
        {"finger press 1 2\n", "line 1"},
        {"seed 4294967296\n", "line 1"},
        {"seed -1\n", "line 1"},
        {"start\nseed 3\n", "line 2"},
        {"start\nwallclock-start 1800000000\n", "line 2"},
        {"wallclock-start -5\n", "line 1"},
        {"wallclock-start 4922985601\n", "line 1"},
        // The screen's size at start: before anything runs, of 1 to 16384 pixels a side.
        {"advance 1\nstart 1170x2532\n", "line 2"},
        {"start 0x600\n", "line 1"},
        {"start 720x1280 1\n", "line 1"},
        {"start wide\n", "line 1"},
        // A screenshot needs a file it can write.
        {"screenshot\n", "line 1"},
        {"advance 1\nscreenshot /no/such/folder/shot.png\n", "line 2"},
    };
    for (const Case& k : cases) {
        const Result r = runSim({}, k.script);
        EXPECT_EQ(r.exitCode, 2) << k.script;
        EXPECT_NE(r.err.find(k.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(runSim({"--no-such-option"}, "").exitCode, 2);
}

// A screenshot is the frame the last step left, drawn in memory: the same script gives the
// same pixels, and taking it changes nothing in the run.
TEST(RunnerTest, AScreenshotShowsTheFrameAndChangesNothing) {
    const std::string dir = testing::TempDir();
    const std::string a = dir + "/runner-shot-a.png", b = dir + "/runner-shot-b.png";
    const std::string play = "store tutorialFinished true\nadvance 6\ndrag 0 0 1\nadvance 0.5\n";
    const Result plain = runSim({"--seed", "4", "--frame-size", "360x640"}, play + "dump\n");
    const Result shot = runSim({"--seed", "4", "--frame-size", "360x640"},
                               play + "screenshot " + a + "\ndump\nscreenshot " + b + "\n");
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    EXPECT_EQ(shot.out, plain.out);
    const auto first = engine::decodeImage(a);
    const auto second = engine::decodeImage(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->width, 360);
    EXPECT_EQ(first->height, 640);
    EXPECT_EQ(first->rgba, second->rgba);
    // Opaque, and more than a cleared screen: the board, its bars and the header.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < first->rgba.size(); i += 4) {
        EXPECT_EQ(first->rgba[i + 3], 255) << "pixel " << i / 4;
        if (first->rgba[i + 3] != 255) break;
        colours.insert(first->rgba[i] << 16 | first->rgba[i + 1] << 8 | first->rgba[i + 2]);
    }
    EXPECT_GT(colours.size(), 1000u);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// Flags the runner refuses at once, with one line and nothing run: numbers only in the form the
// README gives, screens only as large as a script's, and a script that can be read.
// The shipped rules file with `from` (found once) replaced by `to`, written to `path`.
void writeRulesVariant(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream shipped(RESOURCE_DIR "/../Classes/rules/rules.json");
    std::string text(std::istreambuf_iterator<char>(shipped), {});
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    std::ofstream(path) << text.replace(at, from.size(), to);
}

TEST(RunnerTest, ABadFlagStopsTheRunWithOneLine) {
    const std::string dir = testing::TempDir();
    const std::string badRules = dir + "/bad-rules.json";
    writeRulesVariant(badRules, R"("hints": 3)", R"("hints": "many")");
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--frame-size", "wide"}, "--frame-size takes WxH"},
        {{"--frame-size", "100000x100000"}, "--frame-size takes WxH"},
        {{"--frame-size", "16385x720"}, "--frame-size takes WxH"},
        {{"--frame-size", "0x720"}, "--frame-size takes WxH"},
        {{"--frame-size", "+720x1280"}, "--frame-size takes WxH"},
        {{"--bot", "--games", "+5"}, "--games takes a count from 1"},
        {{"--bot", "--games", "' 5'"}, "--games takes a count from 1"},
        {{"--bot", "--jobs", "+5"}, "--jobs takes a count from 1"},
        {{"--bot", "--jobs", "0x10"}, "--jobs takes a count from 1"},
        // Each game takes the next seed: none may wrap past the largest.
        {{"--bot", "--seed", "4294967295", "--games", "2"}, "past 4294967295"},
        {{"--bot", "--seed", "4294967290", "--games", "100"}, "past 4294967295"},
        {{"--script", dir}, "cannot read the script"},
        {{"--script", "/proc/self/mem"}, "cannot read the script"},
        {{"--script", dir + "/nowhere.txt"}, "cannot read the script"},
        {{"--rules", dir + "/nowhere.json"}, dir + "/nowhere.json: cannot be read"},
        {{"--rules", badRules},
         badRules + ": \"aids.hints\": must be an integer from 0 to 999, got \"many\""},
        {{"--bot", "--games", "2", "--rules", badRules}, badRules + ": \"aids.hints\""},
        {{"--bot", "--replay", dir + "/games.csv:1", "--rules", dir}, dir + ": is a folder"},
    };
    for (const auto& c : cases) {
        const Result r = runSim(c.args, "dump\n");
        const std::string what = c.args.back();
        EXPECT_EQ(r.exitCode, 2) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << what << ": " << r.err;
    }
    const Result largest = runSim({"--frame-size", "16384x16384"}, "dump\n");
    EXPECT_EQ(largest.exitCode, 0) << largest.err;
}

// A rules file plays in the runner's scripts and in the bot's games: here a new player's aids,
// and every pushed cell a bomb of colour 5.
TEST(RunnerTest, ARulesFileIsPlayedInScriptsAndByTheBot) {
    const std::string dir = testing::TempDir();
    const std::string file = dir + "/variant-rules.json";
    writeRulesVariant(file, R"("bombAtMost": 3,
        "colourWeights": [1, 1, 1, 1, 1])",
                      R"("bombAtMost": 100,
        "colourWeights": [0, 0, 0, 0, 1])");
    std::ifstream written(file);
    std::string text(std::istreambuf_iterator<char>(written), {});
    std::ofstream(file) << text.replace(text.find(R"("undos": 3)"), 10, R"("undos": 7)");
    const Result shipped = runSim({}, "advance 6\ndump\n");
    const Result varied = runSim({"--rules", file}, "advance 6\ndump\n");
    ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
    ASSERT_EQ(varied.exitCode, 0) << varied.err;
    const auto before = nlohmann::json::parse(shipped.out);
    const auto after = nlohmann::json::parse(varied.out);
    EXPECT_EQ(before["itemReturn"], 3);
    EXPECT_EQ(after["itemReturn"], 7);
    EXPECT_EQ(after["itemTip"], 3);
    for (int cell : after["preData"]) {
        if (cell == 0) continue;
        EXPECT_GE(cell, 100);
        EXPECT_EQ(cell % 10, 5);
    }
    ASSERT_FALSE(after["blocks"].empty());
    for (const auto& block : after["blocks"])
        EXPECT_EQ(block["color"], 5);
    // The bot's games by those rules set off bombs the shipped ones do not.
    const Result bot =
        runSim({"--bot", "--games", "2", "--report", dir + "/variant-report", "--rules", file}, "");
    ASSERT_EQ(bot.exitCode, 0) << bot.err;
    std::ifstream games(dir + "/variant-report/games.csv");
    std::string header, line;
    std::getline(games, header);
    int bombs = 0;
    while (std::getline(games, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 20u) << line;
        bombs += std::stoi(fields[18]);
    }
    EXPECT_GT(bombs, 10);
    std::filesystem::remove_all(dir + "/variant-report");
    std::remove(file.c_str());
}

TEST(RunnerTest, TheLongestGoodAdvanceAndWallClockMovesAreTaken) {
    const Result r = runSim({},
                            "advance 0.5\nadvance .25\nadvance 2.\nwallclock 3155760000\n"
                            "wallclock -3155760000\nwallclock -3155760000\ndump\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(nlohmann::json::parse(r.out)["time"].get<double>(), 2.75, 1e-9);
}

// What a recording says (its seed, its clock, touches delivered with frames of any length) gives
// the game the plain lines give.
TEST(RunnerTest, ARecordingsLinesPlayAsThePlainOnes) {
    const Result seeded = runSim({}, std::string("seed 42\n") + kGame);
    ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
    EXPECT_EQ(seeded.out, runSim({"--seed", "42"}, kGame).out);

    const std::string start = "store hasOpen true\nstore tutorialFinished true\n";
    const Result clock = runSim({}, "wallclock-start 1800000000\n" + start + "advance 6\ndump\n");
    const Result moved = runSim({}, start + "wallclock 32774400\nadvance 6\ndump\n");
    ASSERT_EQ(clock.exitCode, 0) << clock.err;
    const auto day = nlohmann::json::parse(clock.out)["store"]["firstOpenDay"];
    EXPECT_EQ(day, nlohmann::json::parse(moved.out)["store"]["firstOpenDay"]);
    EXPECT_NE(day, nlohmann::json::parse(
                       runSim({}, start + "advance 6\ndump\n").out)["store"]["firstOpenDay"]);

    const std::string slide = start + "advance 6\n";
    const Result touches = runSim(
        {}, slide + "touch down 60 300\ntouch move 100 300\ntouch up 140 300\nadvance 2\ndump\n");
    const Result fingers = runSim({}, slide +
                                          "finger down 60 300\nframe\nfinger move 100 300\nframe\n"
                                          "finger up 140 300\nframe\nadvance 2\ndump\n");
    ASSERT_EQ(fingers.exitCode, 0) << fingers.err;
    EXPECT_EQ(touches.out, fingers.out);

    const Result frames = runSim({}, "frame 0.25\nframe\nframe 0.000001\nframe 0\ndump\n");
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    EXPECT_NEAR(nlohmann::json::parse(frames.out)["time"].get<double>(), 0.25 + 1.0 / 60 + 1e-6,
                1e-12);
}

TEST(RunnerTest, AnErrorQuotesOnlyTheStartOfAHugeLine) {
    const std::string huge = "fly " + std::string(1 << 20, 'x');
    const Result r = runSim({}, huge + "\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_LT(r.err.size(), 200u) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("line 1: unknown command: fly xxx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x...\n"), std::string::npos) << r.err;
    // A cut never splits a character: 79 ASCII bytes, then two-byte letters.
    std::string accents = "fly " + std::string(75, 'a');
    for (int i = 0; i < 10; ++i)
        accents += "\xC3\xBC";
    const Result cut = runSim({}, accents + "\n");
    EXPECT_NE(cut.err.find(accents.substr(0, 79) + "\xC3\xBC...\n"), std::string::npos) << cut.err;
}

TEST(RunnerTest, ABadSeedStopsTheRunWithOneLine) {
    for (const char* seed : {"abc", "-1", "4294967296", "12abc", "' 5'", "''", "+5"}) {
        const Result r = runSim({"--seed", seed}, "dump\n");
        EXPECT_EQ(r.exitCode, 2) << seed;
        EXPECT_EQ(r.out, "") << seed;
        EXPECT_NE(r.err.find("--seed takes a whole number from 0 to 4294967295"), std::string::npos)
            << seed << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(runSim({"--seed", "4294967295"}, "dump\n").exitCode, 0);
}

TEST(RunnerTest, AResourcesFolderWithoutTheGameStopsTheRunWithOneLine) {
    const Result r = runSim({}, "dump\n", "ZELVONIC_RESOURCES=/nonexistent/zelvonic");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zelvonic-sim: the resources folder '/nonexistent/zelvonic' does not exist (see "
              "ZELVONIC_RESOURCES)\n");
}

TEST(RunnerTest, APipeGetsEachDumpAsSoonAsItIsAsked) {
    int toSim[2], fromSim[2];
    ASSERT_EQ(pipe(toSim), 0);
    ASSERT_EQ(pipe(fromSim), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(toSim[0], 0);
        dup2(fromSim[1], 1);
        close(toSim[1]);
        close(fromSim[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execl(SIM_EXECUTABLE, SIM_EXECUTABLE, "--seed", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toSim[0]);
    close(fromSim[1]);
    FILE* in = fdopen(fromSim[0], "r");
    auto ask = [&](const std::string& lines) {
        EXPECT_EQ(write(toSim[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        char* line = nullptr;
        std::size_t size = 0;
        const ssize_t n = getline(&line, &size, in);  // blocks until the runner answers
        std::string answer = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
        free(line);
        return nlohmann::json::parse(answer);
    };
    EXPECT_EQ(ask("advance 6\ndump\n")["scene"], "game");
    const auto state = ask("advance 1\ndump\n");
    EXPECT_NEAR(state["time"].get<double>(), 7.0, 1e-9);
    EXPECT_EQ(write(toSim[1], "quit\n", 5), 5);
    close(toSim[1]);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(in);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RunnerTest, AStoreFileCarriesAGameOverToTheNextRun) {
    char storeFile[] = "/tmp/zelvonic-runner-store-XXXXXX";
    close(mkstemp(storeFile));
    const std::string store = std::string("--store ") + storeFile;
    const Result first = runSim(
        {store}, "store hasOpen true\nstore tutorialFinished true\nadvance 7\nbackground\ndump\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto saved = nlohmann::json::parse(first.out);
    const Result second = runSim({store}, "advance 5.55\ndump\n");
    const auto restored = nlohmann::json::parse(second.out);
    EXPECT_EQ(restored["store"]["roundCount"], 2);
    EXPECT_EQ(restored["store"]["savedata00"], saved["store"]["savedata00"]);
    std::remove(storeFile);
}

// A store file a running game holds is left to it: the runner stops before the first line.
TEST(RunnerTest, AStoreFileInUseStopsTheRun) {
    char storeFile[] = "/tmp/zelvonic-runner-store-XXXXXX";
    close(mkstemp(storeFile));
    std::string problem;
    auto held = engine::openKeyValueStore(storeFile, {.isLocked = true}, problem);
    ASSERT_TRUE(held) << problem;
    held->setInt("highScore", 74);
    const Result refused = runSim({std::string("--store ") + storeFile}, "dump\n");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("in use"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    held.reset();
    EXPECT_EQ(engine::openKeyValueStore(storeFile)->getInt("highScore"), 74);
    std::remove(storeFile);
}

// A newer build's store is left alone and the player is told, once, that nothing is kept; a
// damaged one of ours is set aside, and the next start finds this run's progress again.
TEST(RunnerTest, AStoreThatKeepsNothingSaysSoAndADamagedOneIsReplaced) {
    char folder[] = "/tmp/zelvonic-runner-stores-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/store.db";
    const std::string store = "--store " + path;
    const std::string play = "store hasOpen true\nstore tutorialFinished true\nadvance 7\ndump\n";
    auto readFile = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    ASSERT_EQ(runSim({store}, play).exitCode, 0);
    {  // the header's user_version, the store's format, as a newer build would set it
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(60);
        out.write("\0\0\0\2", 4);
    }
    const std::string newer = readFile(path);
    const Result told = runSim({store}, play + "advance 5\ndump\n");
    ASSERT_EQ(told.exitCode, 0) << told.err;
    std::istringstream lines(told.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(nlohmann::json::parse(first)["alerts"],
              nlohmann::json::array({"Progress will not be kept"}));
    EXPECT_EQ(nlohmann::json::parse(second)["alerts"], nlohmann::json::array());
    EXPECT_EQ(readFile(path), newer);

    // One page scribbled over.
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(4096);
        out.write(std::string(4096, '\xA5').data(), 4096);
    }
    const std::string damaged = readFile(path);
    const Result replaced = runSim({store}, play);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(nlohmann::json::parse(replaced.out)["alerts"], nlohmann::json::array());
    EXPECT_EQ(readFile(path + ".damaged"), damaged);
    const Result next = runSim({store}, "advance 7\ndump\n");
    const auto state = nlohmann::json::parse(next.out);
    EXPECT_EQ(state["store"]["tutorialFinished"], true);
    EXPECT_EQ(state["store"]["roundCount"], 2);
    std::filesystem::remove_all(folder);
}

// The same seed and moves give the same game whatever the frame times: visual effects (the
// bursts of a clear) draw from their own generator, as many times as the frames dictate.
class ReplayTest : public gametest::GameFixture {
  protected:
    // Plays `moves` moves, each the first bar in list order that can slide one cell (turning
    // with the move number), with frames of `frameTimes` in turn between moves; returns every
    // preview row that came in, and the score last.
    std::vector<std::string> play(const std::vector<float>& frameTimes, int moves) {
        makeRunner(11);
        openGame();
        runner->advance(1);  // the first rows come in
        std::vector<std::string> rows;
        std::size_t frame = 0;
        for (int move = 0; move < moves && game().value().state != GAME_OVER; ++move) {
            const std::string drag = slideOne(move);
            if (drag.empty()) break;
            run(drag);
            for (float elapsed = 0; elapsed < 2.5f; ++frame) {
                const float dt = frameTimes[frame % frameTimes.size()];
                engine::Director::instance().step(dt);
                elapsed += dt;
            }
            std::string row;
            for (int cell : game().value().preview)
                row += std::to_string(cell) + ",";
            rows.push_back(row);
        }
        rows.push_back("score " + std::to_string(game().value().score));
        return rows;
    }

    std::string slideOne(int move) {
        std::vector<std::string> slides;
        const GameScene& g = game();
        for (Block* bar : g.barSprites()) {
            const CellPosition first = g.cellOf(bar->cells.front());
            const int width = static_cast<int>(bar->cells.size());
            const auto& row = g.value().board.grid[static_cast<std::size_t>(first.row)];
            const int right = first.col + width;
            const std::string at =
                "drag " + std::to_string(first.row) + " " + std::to_string(first.col);
            if (right < kBoardCols && row[static_cast<std::size_t>(right)] == 0)
                slides.push_back(at + " 1");
            else if (first.col > 0 && row[static_cast<std::size_t>(first.col - 1)] == 0)
                slides.push_back(at + " -1");
        }
        if (slides.empty()) return {};
        return slides[static_cast<std::size_t>(move) % slides.size()];
    }
};

TEST_F(ReplayTest, TheSameMovesGiveTheSameRowsAtAnyFrameRate) {
    const auto steady = play({1.0f / 60}, 40);
    // Short frames and long stalls, as a busy machine gives them.
    const auto irregular = play({0.004f, 0.12f, 0.031f, 0.0167f, 0.2f, 0.009f}, 40);
    ASSERT_GT(steady.size(), 20u);
    EXPECT_EQ(steady, irregular);
}

// Script lines as the game sees them, in-process.
class RunnerLinesTest : public GameFixture {};

// A run that nobody dumps (the bot, hours of script) keeps only the newest of what happened
// since the last dump, and the engine's own recordings are emptied along the way; the dump
// says how many went.
TEST_F(RunnerLinesTest, WhatNobodyDumpsIsKeptToTheNewestThousand) {
    openGame();
    dump();
    for (int i = 0; i < 2500; ++i) {
        engine::log("line %d", i);
        engine::audioEngine().playEffect("res/sound/add_block.mp3");
        if (i % 100 == 0) run("frame");
    }
    EXPECT_LT(static_cast<engine::RecordingAudioEngine&>(engine::audioEngine()).getCalls().size(),
              1000u);
    const auto state = dump();
    ASSERT_EQ(state["log"].size(), 1000u);
    EXPECT_EQ(state["log"].back(), "line 2499");
    EXPECT_EQ(state["sounds"].size(), 1000u);
    EXPECT_GE(state["dropped"]["log"].get<int>(), 1500);
    EXPECT_GE(state["dropped"]["sounds"].get<int>(), 1500);
    EXPECT_FALSE(state["dropped"].contains("timelines"));
    // The next dump starts again, with nothing dropped.
    EXPECT_FALSE(dump().contains("dropped"));
}

TEST_F(RunnerLinesTest, APlatformTextIsTheRestOfTheLine) {
    run("platform device-id my phone #2\nplatform version 2.0 beta");
    char* id = getDeviceId();
    EXPECT_STREQ(id, "my phone #2");
    delete[] id;
    EXPECT_STREQ(getAppVersionId(), "2.0 beta");
    // A blank id, as a recording of a phone without one writes it, is an empty text.
    for (const char* line : {"platform device-id", "platform device-id "}) {
        run(line);
        id = getDeviceId();
        EXPECT_STREQ(id, "") << line;
        delete[] id;
    }
}

TEST_F(RunnerLinesTest, TypingNothingEmptiesAFieldAndTellsTheForm) {
    openGame();
    game().openFeedback(1);
    ASSERT_NE(game().layoutNamed("feedback"), nullptr);
    const std::string comment = "feedback ScrollView_1/Node_bg/Node_sug/TextField_1";
    auto* send = game()
                     .layoutNamed("feedback")
                     ->getChildByPath<engine::Button>("ScrollView_1/Node_bg/Button_send");
    ASSERT_NE(send, nullptr);
    run("type " + comment + " too hard");
    EXPECT_TRUE(send->isEnabled());
    run("type " + comment);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(game()
                  .layoutNamed("feedback")
                  ->getChildByPath<engine::TextField>("ScrollView_1/Node_bg/Node_sug/TextField_1")
                  ->getString(),
              "");
    run("type " + comment + " ");
    EXPECT_FALSE(send->isEnabled());
}

}  // namespace
