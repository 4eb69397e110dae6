// The desktop game end to end: the real `zelvonic` in a window on a private Xvfb, played with
// real X mouse events (xdotool), looked at through its screenshots and its SQLite store.
// What it should show comes from the headless runner in-process with the same seed, since
// both run the same game frame for frame on virtual time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "GameScene.h"
#include "Runner.h"
#include "WindowGeometry.h"
#include "engine/ImageDecoder.h"
#include "engine/KeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The window is the design shape at 5/8 of its size: one world point is 0.625 pixels.
constexpr int kWindowWidth = 450;
constexpr int kWindowHeight = 800;
constexpr float kScale = kWindowWidth / 720.0f;
constexpr float kWorldHeight = 1280;
constexpr int kFingerTag = 1000;

struct Bar {
    int row, col, width, color;
};

// The game as the headless runner sees it at one moment.
struct Expected {
    std::vector<Bar> bars;
    std::array<std::array<int, kBoardCols>, kBoardRows> board{};
    std::array<std::array<engine::Vec2, kBoardCols>, kBoardRows> centres{};
    engine::Rect fingerBox;  // world; empty without a finger
    int score = 0;
    int gameState = 0;
};

std::vector<std::string> tutorialDoneStore() {
    return {"store hasOpen true", "store tutorialFinished true", "store item_return 3",
            "store item_tip 3"};
}

// The runner's game as the window should show it: the grid and cell centres of the live scene,
// the bars, score and state of its dump.
void takeGame(const nlohmann::json& state, Expected& e) {
    if (pGameScene) {
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c) {
                e.board[r][c] = pGameScene->value().board.grid[r][c];
                e.centres[r][c] = pGameScene->cellCenter(r, c);
            }
        }
    }
    for (const auto& b : state["blocks"])
        e.bars.push_back({b["row"], b["col"], b["width"], b["color"]});
    e.score = state["score"];
    e.gameState = state["gameState"];
}

engine::Rect unite(const engine::Rect& a, const engine::Rect& b) {
    if (a.size.width <= 0) return b;
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const float x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Runs the headless game with `lines`, then `sampleSeconds` more during which the finger's
// box is gathered (0: its box at the end only).
Expected simulate(std::uint32_t seed, const std::vector<std::string>& lines,
                  double sampleSeconds = 0) {
    const fs::path store =
        fs::temp_directory_path() / ("zelvonic-e2e-sim-" + std::to_string(getpid()) + ".db");
    fs::remove(store);
    std::ostringstream out;
    RunnerOptions options;
    options.seed = seed;
    options.storeFile = store.string();
    options.resourceDir = RESOURCE_DIR;
    Expected e;
    {
        Runner runner(options, out);
        int number = 0;
        for (const std::string& line : lines) {
            EXPECT_TRUE(runner.runLine(line, ++number)) << runner.errorMessage();
        }
        auto fingerBox = [] {
            engine::Node* finger = pGameScene ? pGameScene->getChildByTag(kFingerTag) : nullptr;
            return finger && finger->isVisible() ? finger->getBoundingBox() : engine::Rect{};
        };
        e.fingerBox = fingerBox();
        for (int frame = 0; frame < static_cast<int>(sampleSeconds * 60); ++frame) {
            runner.advance(1.0 / 60.0);
            e.fingerBox = unite(e.fingerBox, fingerBox());
        }
        const auto state = nlohmann::json::parse(runner.dumpJson());
        EXPECT_EQ(state["scene"], "game");
        takeGame(state, e);
    }
    fs::remove(store);
    return e;
}

// How world points fall on a window's pixels: the window of `kWindowWidth` x `kWindowHeight`
// at start, or the same game after a resize (the world point at its centre stays).
struct Mapping {
    float scale = kScale;
    engine::Vec2 origin;  // the world point at the bottom-left corner
    float worldHeight = kWorldHeight;

    static Mapping resizedTo(int width, int height) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float scale = h / w > kWorldHeight / 720.0f ? w / 720.0f : h / kWorldHeight;
        return {scale, engine::Vec2{360 - w / scale / 2, kWorldHeight / 2 - h / scale / 2},
                h / scale};
    }
};

// A screenshot, with world coordinates mapped to its pixels.
struct Shot {
    engine::DecodedImage image;
    Mapping mapping;

    std::array<int, 3> pixel(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }
    // The pixels of a world rectangle, clipped to the picture.
    std::vector<std::array<int, 3>> pixels(const engine::Rect& world) const {
        std::vector<std::array<int, 3>> list;
        const Mapping& m = mapping;
        const float top = m.origin.y + m.worldHeight;
        const int x0 = std::max(0, static_cast<int>((world.minX() - m.origin.x) * m.scale));
        const int x1 =
            std::min(image.width - 1, static_cast<int>((world.maxX() - m.origin.x) * m.scale));
        const int y0 = std::max(0, static_cast<int>((top - world.maxY()) * m.scale));
        const int y1 = std::min(image.height - 1, static_cast<int>((top - world.minY()) * m.scale));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                list.push_back(pixel(x, y));
        }
        return list;
    }
    // The channel-wise median of the middle of a cell: icons on a bar do not move it.
    std::array<int, 3> cellColour(engine::Vec2 centre) const {
        auto list = pixels({centre.x - 0.6f * kHalfCell, centre.y - 0.6f * kHalfCell,
                            1.2f * kHalfCell, 1.2f * kHalfCell});
        std::array<int, 3> median{};
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<int> values;
            for (const auto& p : list)
                values.push_back(p[static_cast<std::size_t>(ch)]);
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            median[static_cast<std::size_t>(ch)] = values[values.size() / 2];
        }
        return median;
    }
    int skinPixels(const engine::Rect& world) const {
        int count = 0;
        for (const auto& p : pixels(world)) {
            if (p[0] > 200 && p[1] > 150 && p[2] > 110 && p[0] - p[2] > 30 && p[0] >= p[1]) ++count;
        }
        return count;
    }
};

std::string describe(const std::array<int, 3>& p) {
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
           ")";
}

// Output of a short command (xdotool), first line.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text.substr(0, text.find('\n'));
}

int todayNumber() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year * 365 + local.tm_yday;
}

class DesktopGameTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zelvonic-e2e-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (HasFailure()) {
            std::ifstream log(dir / "game.log");
            std::printf("--- the game's log (%s kept) ---\n%s\n", dir.c_str(),
                        std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        } else {
            fs::remove_all(dir);
        }
    }

    fs::path storeFile() const { return dir / "store.db"; }

    // `extra` replaces --virtual-time when given. `environment` ("NAME=value") is added to the
    // game's; with a window size among it, the game is given no --window-size.
    void launch(std::uint32_t seed, const std::vector<double>& shotTimes,
                const std::vector<std::string>& extra = {"--virtual-time"},
                std::vector<std::string> environment = {}) {
        std::vector<std::string> args = {
            ZELVONIC_EXECUTABLE,  "--store",
            storeFile().string(), "--seed",
            std::to_string(seed), "--resources",
            RESOURCE_DIR,
            "--no-ads",  // the runner it is compared with has no advertisements
            "--screenshot",       (dir / "shot.png").string()};
        if (std::none_of(environment.begin(), environment.end(), [](const std::string& e) {
                return e.rfind("ZELVONIC_WINDOW_SIZE=", 0) == 0;
            })) {
            args.push_back("--window-size");
            args.push_back(std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        for (double t : shotTimes) {
            args.push_back("--screenshot-after");
            args.push_back(std::to_string(t));
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir / "game.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Runs the game with `args` until it ends by itself, at most 30 s, without the environment
    // variables in `unset`. Its exit code (-1: it had to be killed) and its output.
    std::pair<int, std::string> runToEnd(const std::vector<std::string>& args,
                                         const std::vector<std::string>& unset = {}) {
        std::vector<std::string> all = {ZELVONIC_EXECUTABLE, "--store",    storeFile().string(),
                                        "--resources",       RESOURCE_DIR, "--no-ads"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const bool dropped = std::any_of(unset.begin(), unset.end(), [&](const std::string& n) {
                return entry.rfind(n + "=", 0) == 0;
            });
            if (!dropped) envp.push_back(*e);
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir / "ended.log").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        int code = -1;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (true) {
            if (waitpid(child, &status, WNOHANG) == child) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(log);
        return {code, std::string(std::istreambuf_iterator<char>(in), {})};
    }

    // Waits for the next screenshot and takes it away under `name`.
    Shot takeShot(const std::string& name, int width = kWindowWidth, int height = kWindowHeight) {
        const fs::path shot = dir / "shot.png";
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (!fs::exists(shot)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                ADD_FAILURE() << "the game ended before its screenshot " << name;
                return {};
            }
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "no screenshot " << name << " within 120 s";
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        fs::rename(shot, dir / name);
        std::string problem;
        auto image = engine::decodeImage((dir / name).string(), &problem);
        if (!image) {
            ADD_FAILURE() << "screenshot " << name << ": " << problem;
            return {};
        }
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        if (const char* keep = std::getenv("ZELVONIC_E2E_SHOTS")) {
            fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        }
        const Mapping mapping = width == kWindowWidth && height == kWindowHeight
                                    ? Mapping{}
                                    : Mapping::resizedTo(width, height);
        return {std::move(*image), mapping};
    }

    std::string windowId() {
        return commandOutput("timeout 20 xdotool search --sync --pid " + std::to_string(pid));
    }

    // Presses at `from`, moves to `to` in small steps, a little apart, and lets go.
    void drag(engine::Vec2 from, engine::Vec2 to, const Mapping& m = {}) {
        const std::string window = windowId();
        ASSERT_FALSE(window.empty()) << "xdotool finds no window of the game";
        auto at = [&](engine::Vec2 p) {
            return " mousemove --window " + window + " " +
                   std::to_string(static_cast<int>((p.x - m.origin.x) * m.scale)) + " " +
                   std::to_string(static_cast<int>((m.origin.y + m.worldHeight - p.y) * m.scale));
        };
        std::string command = "xdotool" + at(from) + " sleep 0.1 mousedown 1 sleep 0.1";
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            command += at(from + (to - from) * (static_cast<float>(i) / steps)) + " sleep 0.05";
        command += " sleep 0.1 mouseup 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Closes the game as the window manager would (SDL turns SIGTERM into a quit) and
    // expects a clean exit.
    void quit() {
        ASSERT_GT(pid, 0);
        kill(pid, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            ASSERT_LT(Clock::now(), deadline) << "the game did not quit";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pid = 0;
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    void expectBarsAsSimulated(const Shot& shot, const Expected& e) {
        std::map<int, std::vector<std::array<int, 3>>> byColour;
        for (const Bar& bar : e.bars) {
            for (int i = 0; i < bar.width; ++i) {
                const engine::Vec2 centre = e.centres[bar.row][bar.col + i];
                const engine::Rect cell(centre.x - kHalfCell, centre.y - kHalfCell, 75, 75);
                if (cell.intersects(e.fingerBox)) continue;
                const auto c = shot.cellColour(centre);
                const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
                EXPECT_TRUE(hi >= 150 && hi - lo >= 60)
                    << "a bar of colour " << bar.color << " at (" << bar.row << ", " << bar.col + i
                    << ") looks " << describe(c);
                byColour[bar.color].push_back(c);
            }
        }
        // One palette colour per bar colour, and no two alike.
        std::vector<std::array<int, 3>> palette;
        for (const auto& [colour, cells] : byColour) {
            for (const auto& c : cells) {
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(c[ch], cells.front()[ch], 30) << "colour " << colour;
            }
            palette.push_back(cells.front());
        }
        for (std::size_t i = 0; i < palette.size(); ++i) {
            for (std::size_t j = i + 1; j < palette.size(); ++j) {
                int difference = 0;
                for (int ch = 0; ch < 3; ++ch)
                    difference = std::max(difference, std::abs(palette[i][ch] - palette[j][ch]));
                EXPECT_GT(difference, 40) << describe(palette[i]) << " vs " << describe(palette[j]);
            }
        }
        // Empty cells are the board's dark blue.
        for (int r = 0; r < kBoardRows; ++r) {
            for (int c = 0; c < kBoardCols; ++c) {
                const engine::Rect cell(e.centres[r][c].x - kHalfCell,
                                        e.centres[r][c].y - kHalfCell, 75, 75);
                if (e.board[r][c] != 0 || cell.intersects(e.fingerBox)) continue;
                const auto colour = shot.cellColour(e.centres[r][c]);
                EXPECT_LT(std::max({colour[0], colour[1], colour[2]}), 110)
                    << "the empty cell (" << r << ", " << c << ") looks " << describe(colour);
            }
        }
    }

    // The saved board as text, top row first; -1 for a missing cell.
    std::string savedBoard() const {
        auto store = engine::openKeyValueStore(storeFile().string());
        std::string text;
        for (int r = kBoardRows - 1; r >= 0; --r) {
            for (int c = 0; c < kBoardCols; ++c) {
                text += std::to_string(
                    store->getInt("savedata" + std::to_string(r) + std::to_string(c), -1));
            }
            text += '\n';
        }
        return text;
    }

    fs::path dir;
    pid_t pid = 0;
};

TEST_F(DesktopGameTest, TheFirstLaunchShowsTheTutorialAndTheMouseMakesItsFirstMove) {
    const int dayBefore = todayNumber();
    // The first guided move: the 3-wide bar of row 1 goes two cells right.
    const Expected start = simulate(3, {"advance 8"});
    ASSERT_EQ(start.gameState, GAME_TUTORIAL_01);
    ASSERT_GT(start.fingerBox.size.width, 0);
    ASSERT_FALSE(start.bars.empty());
    const Expected stepTwo =
        simulate(3, {"advance 8", "drag 1 0 2", "advance 11"}, /*sampleSeconds=*/1.5);
    ASSERT_EQ(stepTwo.gameState, GAME_TUTORIAL_02);
    ASSERT_GT(stepTwo.fingerBox.size.width, 0);

    launch(3, {8, 20});
    const Shot first = takeShot("tutorial-1.png");
    ASSERT_FALSE(first.image.rgba.empty());
    expectBarsAsSimulated(first, start);
    EXPECT_GT(first.skinPixels(start.fingerBox), 40) << "no finger where the tutorial shows it";
    const engine::Rect upperBoard(start.centres[6][0].x - kHalfCell,
                                  start.centres[6][0].y - kHalfCell, 600, 300);
    EXPECT_LT(first.skinPixels(upperBoard), 10) << "skin colours where there is no finger";

    const Bar* shown = nullptr;
    for (const Bar& bar : start.bars) {
        if (bar.row == 1 && bar.col == 0) shown = &bar;
    }
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, 3);
    const engine::Vec2 centre = start.centres[1][1];
    drag(centre, centre + engine::Vec2{150, 0});

    // Step two: the finger has moved on to row 3.
    const Shot second = takeShot("tutorial-2.png");
    ASSERT_FALSE(second.image.rgba.empty());
    EXPECT_GT(second.skinPixels(stepTwo.fingerBox), 40) << "no finger for the second step";
    if (!stepTwo.fingerBox.intersects(start.fingerBox)) {
        EXPECT_LT(second.skinPixels(start.fingerBox), 10) << "the first step's finger is still up";
    }

    quit();
    // The tutorial saves no game, but the launch left its marks, on the real calendar.
    auto store = engine::openKeyValueStore(storeFile().string());
    const int day = store->getInt("firstOpenDay");
    EXPECT_TRUE(day == dayBefore || day == todayNumber()) << day;
    EXPECT_EQ(store->getInt("roundCount"), 1);
    EXPECT_FALSE(store->find("tutorialFinished"));
    EXPECT_FALSE(store->find("savedScore"));
}

// Settings the game cannot play with stop it at once, with one line of its own that says why.
TEST_F(DesktopGameTest, ASettingThatCannotPlayStopsTheGameAtOnceWithOneLine) {
    fs::create_directories(dir / "empty");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> unset;
        int exitCode;
        std::string reason;
    } cases[] = {
        {{"--resources", (dir / "empty").string()}, {}, 2, "has no res/csb/loading.csb"},
        {{"--resources", (dir / "nowhere").string()}, {}, 2, "nowhere' does not exist"},
        // The private X server's screen is 1280x1024.
        {{"--window-size", "1281x800"}, {}, 2, "larger than the screen (1280x1024)"},
        {{"--window-size", "450x1025"}, {}, 2, "larger than the screen (1280x1024)"},
        {{"--window-size", "16384x16384"}, {}, 2, "--window-size takes WxH up to 8192x8192"},
        {{},
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"},
         1,
         "no display to open a window on"},
        {{"--record", (dir / "nowhere" / "game.txt").string()},
         {},
         2,
         "cannot write the recording"},
        // Another copy of the game has this store open.
        {{"--store", (dir / "held.db").string()}, {}, 2, "held.db' is in use"},
    };
    std::string problem;
    const auto held =
        engine::openKeyValueStore((dir / "held.db").string(), {.isLocked = true}, problem);
    ASSERT_TRUE(held) << problem;
    for (const auto& c : cases) {
        const auto [code, output] = runToEnd(c.args, c.unset);
        const std::string what = c.args.empty() ? "no display" : c.args.back();
        EXPECT_EQ(code, c.exitCode) << what << ":\n" << output;
        std::vector<std::string> own;  // libraries may add lines of their own
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("zelvonic:", 0) == 0) own.push_back(line);
        }
        ASSERT_EQ(own.size(), 1u) << what << ":\n" << output;
        EXPECT_NE(own[0].find(c.reason), std::string::npos) << own[0];
        // With no display nothing has started that could speak first.
        if (c.args.empty()) {
            EXPECT_EQ(output, own[0] + "\n");
        }
    }
}

// A stale variable does not stop the game: a window size from the environment that the screen
// cannot hold is logged and left at its default, the design fitted to the screen.
TEST_F(DesktopGameTest, AWindowSizeFromTheEnvironmentLargerThanTheScreenIsLeftAtItsDefault) {
    launch(3, {1}, {"--virtual-time"}, {"ZELVONIC_WINDOW_SIZE=5000x5000"});
    const engine::Size fitted = fitWindowToScreen({720, 1280}, {1280, 1024});
    const Shot shot =
        takeShot("fitted.png", static_cast<int>(fitted.width), static_cast<int>(fitted.height));
    EXPECT_FALSE(shot.image.rgba.empty());
    quit();
    std::ifstream log(dir / "game.log");
    const std::string said(std::istreambuf_iterator<char>(log), {});
    EXPECT_NE(said.find("zelvonic: ignoring ZELVONIC_WINDOW_SIZE='5000x5000': it is larger than "
                        "the screen (1280x1024)"),
              std::string::npos)
        << said;
}

// A game under way (the tutorial done), as both runs have it once its first rows are in.
std::vector<std::string> gameUnderWay() {
    std::vector<std::string> lines = tutorialDoneStore();
    lines.push_back("advance 10");
    return lines;
}
constexpr std::uint32_t kGameSeed = 5;
constexpr double kGameShown = 10;

void seedTutorialDoneStore(const fs::path& file) {
    auto store = engine::openKeyValueStore(file.string());
    store->setMany(
        {{"hasOpen", true}, {"tutorialFinished", true}, {"item_return", 3}, {"item_tip", 3}});
}

TEST_F(DesktopGameTest, AMoveIsSavedInTheBackgroundAndWhenTheWindowCloses) {
    const Expected start = simulate(kGameSeed, gameUnderWay());
    ASSERT_EQ(start.gameState, GAME_PLAYING);
    // The first bar that can move a cell, and the board the runner has a while after.
    std::optional<Expected> after;
    engine::Vec2 from, to;
    for (const Bar& bar : start.bars) {
        for (int step : {1, -1}) {
            const int target = step > 0 ? bar.col + bar.width : bar.col - 1;
            if (target < 0 || target >= kBoardCols || start.board[bar.row][target] != 0) continue;
            std::vector<std::string> moved = gameUnderWay();
            moved.push_back("drag " + std::to_string(bar.row) + " " + std::to_string(bar.col) +
                            " " + std::to_string(step));
            moved.push_back("advance 4");
            Expected e = simulate(kGameSeed, moved);
            if (e.board == start.board) continue;
            after = e;
            from = start.centres[bar.row][bar.col] +
                   engine::Vec2{static_cast<float>(bar.width - 1) * kHalfCell, 0};
            to = from + engine::Vec2{75.0f * static_cast<float>(step), 0};
            break;
        }
        if (after) break;
    }
    ASSERT_TRUE(after) << "no bar can move on this board";

    std::string expected;
    for (int r = kBoardRows - 1; r >= 0; --r) {
        for (int c = 0; c < kBoardCols; ++c)
            expected += std::to_string(after->board[r][c]);
        expected += '\n';
    }

    seedTutorialDoneStore(storeFile());
    launch(kGameSeed, {kGameShown, kGameShown + 6});
    ASSERT_FALSE(takeShot("game-1.png").image.rgba.empty());
    drag(from, to);
    takeShot("game-2.png");

    // Hiding the window sends the game to the background, which saves it while it runs on.
    const std::string window = windowId();
    ASSERT_EQ(std::system(("xdotool windowunmap " + window).c_str()), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!engine::openKeyValueStore(storeFile().string())->find("savedScore")) {
        ASSERT_LT(Clock::now(), deadline) << "hiding the window saved nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(savedBoard(), expected) << "saved in the background (top row first)";
    ASSERT_EQ(std::system(("xdotool windowmap " + window).c_str()), 0);

    quit();
    auto store = engine::openKeyValueStore(storeFile().string());
    EXPECT_EQ(store->getInt("savedScore", -1), after->score);
    EXPECT_EQ(savedBoard(), expected) << "saved at the close (top row first)";
}

// The window manager is told the game's icon and the smallest window that keeps the board
// usable.
TEST_F(DesktopGameTest, TheWindowHasTheGamesIconAndAMinimumSize) {
    launch(kGameSeed, {2});
    ASSERT_FALSE(takeShot("icon.png").image.rgba.empty());
    const std::string window = windowId();
    ASSERT_FALSE(window.empty()) << "xdotool finds no window of the game";
    EXPECT_NE(commandOutput("xprop -id " + window + " _NET_WM_ICON").find("Icon (192 x 192)"),
              std::string::npos);
    // The hints are on the property's second line.
    std::string hints;
    if (FILE* pipe = popen(("xprop -id " + window + " WM_NORMAL_HINTS").c_str(), "r")) {
        for (char buffer[256]; fgets(buffer, sizeof buffer, pipe);)
            hints += buffer;
        pclose(pipe);
    }
    EXPECT_NE(hints.find("minimum size: 288 by 512"), std::string::npos) << hints;
    quit();
}

// Disabled until the layout draws "ZZ/board_up" above "ZZ/board": bars that come in from the
// tray are added to board_up, which the layout puts first among ZZ's children, so the board
// frame covers them (tools/resgen/layouts.py). Only the tutorial's first bars show today.
TEST_F(DesktopGameTest, BarsThatCameInFromTheTrayShowOnTheBoard) {
    const Expected start = simulate(kGameSeed, gameUnderWay());
    ASSERT_FALSE(start.bars.empty());
    seedTutorialDoneStore(storeFile());
    launch(kGameSeed, {kGameShown});
    const Shot shot = takeShot("game-bars.png");
    ASSERT_FALSE(shot.image.rgba.empty());
    expectBarsAsSimulated(shot, start);
    quit();
}

// The window made wider, then taller than the design: the screen is laid out again each time,
// with the board where the runner has it, the pause button under the window's top-right
// corner, and the mouse still moving the bar under it.
TEST_F(DesktopGameTest, AResizedWindowShowsTheWholeGameLaidOutAgain) {
    const Expected start = simulate(3, {"advance 8"});
    const Expected moved =
        simulate(3, {"advance 8", "drag 1 0 2", "advance 11"}, /*sampleSeconds=*/1.5);
    ASSERT_EQ(moved.gameState, GAME_TUTORIAL_02);
    launch(3, {8, 10, 20});
    ASSERT_FALSE(takeShot("resize-0.png").image.rgba.empty());
    const std::string window = windowId();
    ASSERT_FALSE(window.empty()) << "xdotool finds no window of the game";
    const struct { int width, height; } sizes[] = {{780, 600}, {400, 900}};
    for (const auto& size : sizes) {
        const std::string command = "xdotool windowsize " + window + " " +
                                    std::to_string(size.width) + " " + std::to_string(size.height);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string name = "resize-" + std::to_string(size.width) + ".png";
        const Shot shot = takeShot(name, size.width, size.height);
        ASSERT_FALSE(shot.image.rgba.empty());
        // The pause button's blue (the background is a greyer navy), even under the
        // tutorial's veil, just inside the window's top-right corner.
        const auto corner = shot.pixel(size.width - static_cast<int>(64 * shot.mapping.scale),
                                       static_cast<int>(52 * shot.mapping.scale));
        EXPECT_TRUE(corner[2] > 90 && corner[1] > corner[0] + 20)
            << name << ": the top-right corner looks " << describe(corner);
        if (size.width == 780) {
            expectBarsAsSimulated(shot, start);
            // The tutorial's first move: the 3-wide bar of row 1 two cells right.
            const engine::Vec2 centre = start.centres[1][1];
            drag(centre, centre + engine::Vec2{150, 0}, shot.mapping);
        } else {
            // The move was taken: the finger shows the second step. (The rows that came in
            // since depend on when the move was made, so the bars are not compared.)
            EXPECT_GT(shot.skinPixels(moved.fingerBox), 40) << "no finger for the second step";
        }
    }
    quit();
}

// The recording's whole lines so far (the last one may still be on its way).
std::vector<std::string> recordedLines(const fs::path& file) {
    std::ifstream in(file);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Plays a recording in the runner up to the `stopAt`th `background` line (0: to its end) and
// tells the game as it is there.
Expected replay(const std::vector<std::string>& lines, int stopAt = 0) {
    std::ostringstream out;
    RunnerOptions options;
    options.resourceDir = RESOURCE_DIR;
    Expected e;
    Runner runner(options, out);
    int number = 0, backgrounds = 0;
    for (const std::string& line : lines) {
        if (line == "quit") break;
        EXPECT_TRUE(runner.runLine(line, ++number)) << runner.errorMessage();
        if (line == "background" && ++backgrounds == stopAt) break;
    }
    EXPECT_TRUE(stopAt == 0 || backgrounds == stopAt)
        << "the recording went to the background " << backgrounds << " times";
    takeGame(nlohmann::json::parse(runner.dumpJson()), e);
    return e;
}

std::string boardText(const Expected& e) {
    std::string text;
    for (int r = kBoardRows - 1; r >= 0; --r) {
        for (int c = 0; c < kBoardCols; ++c)
            text += std::to_string(e.board[r][c]);
        text += '\n';
    }
    return text;
}

// The first bar that can move a cell: from its centre to one cell over, in world points.
std::optional<std::pair<engine::Vec2, engine::Vec2>> firstSlide(const Expected& e) {
    for (const Bar& bar : e.bars) {
        for (int step : {1, -1}) {
            const int target = step > 0 ? bar.col + bar.width : bar.col - 1;
            if (target < 0 || target >= kBoardCols || e.board[bar.row][target] != 0) continue;
            const engine::Vec2 from =
                e.centres[bar.row][bar.col] +
                engine::Vec2{static_cast<float>(bar.width - 1) * kHalfCell, 0};
            return {{from, from + engine::Vec2{75.0f * static_cast<float>(step), 0}}};
        }
    }
    return std::nullopt;
}

// A game played with the mouse on real frame times, recorded, and played again by the runner
// from the recording: after every move (each saved by a trip to the background) the runner has
// the board and the score the window's game saved.
TEST_F(DesktopGameTest, ARecordedGamePlaysAgainInTheRunnerMoveForMove) {
    const fs::path recording = dir / "recording.txt";
    seedTutorialDoneStore(storeFile());
    launch(kGameSeed, {kGameShown}, {"--record", recording.string()});
    ASSERT_FALSE(takeShot("recorded.png").image.rgba.empty());
    const std::string window = windowId();
    ASSERT_FALSE(window.empty()) << "xdotool finds no window of the game";
    auto count = [&](const std::string& wanted) {
        const auto lines = recordedLines(recording);
        return std::count(lines.begin(), lines.end(), wanted);
    };
    auto waitFor = [&](const std::string& line, long times) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (count(line) < times) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };

    constexpr int kMoves = 3;
    std::vector<std::string> saved;
    std::vector<int> savedScores;
    for (int move = 1; move <= kMoves; ++move) {
        // Where the game is now, from what it recorded so far.
        const Expected now = replay(recordedLines(recording));
        ASSERT_EQ(now.gameState, GAME_PLAYING);
        const auto slide = firstSlide(now);
        ASSERT_TRUE(slide) << "no bar can move on this board:\n" << boardText(now);
        drag(slide->first, slide->second);
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the new row comes in

        ASSERT_EQ(std::system(("xdotool windowunmap " + window).c_str()), 0);
        ASSERT_TRUE(waitFor("background", move))
            << "hiding the window did not go to the background";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the save is done by then
        saved.push_back(savedBoard());
        savedScores.push_back(
            engine::openKeyValueStore(storeFile().string())->getInt("savedScore"));
        ASSERT_EQ(std::system(("xdotool windowmap " + window).c_str()), 0);
        ASSERT_TRUE(waitFor("foreground", move)) << "showing the window did not come back";
    }
    quit();

    const std::vector<std::string> lines = recordedLines(recording);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "quit");
    // Real frame times, not 1/60 s each.
    std::set<std::string> lengths;
    for (const std::string& l : lines) {
        if (l.rfind("frame ", 0) == 0) lengths.insert(l);
    }
    EXPECT_GT(lengths.size(), 1u);
    const long frames = std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("frame", 0) == 0; });
    EXPECT_GT(frames, 60 * kGameShown / 2);
    EXPECT_GT(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("finger move", 0) == 0; }),
              kMoves);
    for (int move = 1; move <= kMoves; ++move) {
        const Expected replayed = replay(lines, move);
        EXPECT_EQ(boardText(replayed), saved[static_cast<std::size_t>(move - 1)])
            << "after move " << move << " (top row first)";
        EXPECT_EQ(replayed.score, savedScores[static_cast<std::size_t>(move - 1)])
            << "after move " << move;
    }
    EXPECT_NE(saved.front(), saved.back()) << "the moves changed nothing";
}

// The button let go off the window, or the window put away with the button down, calls the drag
// off: the bar goes back where it was taken, the recording says so, and the next drag is a move.
TEST_F(DesktopGameTest, ADragCutOffByTheWindowPutsTheBarBack) {
    const fs::path recording = dir / "recording.txt";
    seedTutorialDoneStore(storeFile());
    launch(kGameSeed, {kGameShown}, {"--record", recording.string()});
    ASSERT_FALSE(takeShot("before.png").image.rgba.empty());
    const std::string window = windowId();
    ASSERT_FALSE(window.empty()) << "xdotool finds no window of the game";
    const Expected before = replay(recordedLines(recording));
    const auto slide = firstSlide(before);
    ASSERT_TRUE(slide) << "no bar can move on this board:\n" << boardText(before);
    const auto [from, to] = *slide;
    auto pixel = [&](engine::Vec2 p) {
        return " mousemove --window " + window + " " +
               std::to_string(static_cast<int>(p.x * kScale)) + " " +
               std::to_string(static_cast<int>((kWorldHeight - p.y) * kScale));
    };
    // Pressed, taken most of a cell over: the bar would land on its new cell if let go here.
    const std::string press = "xdotool" + pixel(from) + " sleep 0.1 mousedown 1 sleep 0.1" +
                              pixel(from + (to - from) * 0.4f) + " sleep 0.05" +
                              pixel(from + (to - from) * 0.8f) + " sleep 0.2";
    auto waitFor = [&](const std::string& line, long times) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (true) {
            const auto lines = recordedLines(recording);
            if (std::count(lines.begin(), lines.end(), line) >= times) return true;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };

    const std::string outside = " mousemove --window " + window + " " +
                                std::to_string(kWindowWidth + 60) + " " +
                                std::to_string(static_cast<int>((kWorldHeight - from.y) * kScale));
    ASSERT_EQ(std::system((press + outside + " sleep 0.1 mouseup 1").c_str()), 0);
    ASSERT_TRUE(waitFor("finger cancel", 1)) << "a release off the window was not a cancel";
    ASSERT_EQ(std::system(press.c_str()), 0);
    ASSERT_EQ(std::system(("xdotool windowunmap " + window).c_str()), 0);
    ASSERT_TRUE(waitFor("background", 1)) << "hiding the window did not go to the background";
    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
    ASSERT_EQ(std::system(("xdotool windowmap " + window).c_str()), 0);
    ASSERT_TRUE(waitFor("foreground", 1)) << "showing the window did not come back";
    // SDL never saw the release made while the window was away and drops the next press as one
    // it already has; a click puts it right.
    ASSERT_EQ(std::system(("xdotool" + pixel(from) + " sleep 0.1 click 1 sleep 0.3").c_str()), 0);
    drag(from, to);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    quit();

    const std::vector<std::string> lines = recordedLines(recording);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "finger cancel"), 2);
    const auto lastDown =
        std::find_if(lines.rbegin(), lines.rend(),
                     [](const std::string& l) { return l.rfind("finger down", 0) == 0; })
            .base() -
        1;
    const long ups = std::count_if(
        lines.begin(), lastDown, [](const std::string& l) { return l.rfind("finger up", 0) == 0; });
    EXPECT_EQ(ups, 0);
    // Up to the last drag the board is as it was; that drag moved the bar.
    const Expected cutOff = replay({lines.begin(), lastDown});
    EXPECT_EQ(boardText(cutOff), boardText(before));
    EXPECT_NE(boardText(replay(lines)), boardText(before))
        << "the drag after the cuts moved nothing";
}

}  // namespace
