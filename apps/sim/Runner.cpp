#include "Runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string_view>

#include "GameApplication.h"
#include "GameScene.h"
#include "LoadingScene.h"
#include "NetLogTool.h"
#include "PlatformCallbacks.h"
#include "ResourceNames.h"
#include "Screenshot.h"
#include "SoftRenderer.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/FontRasterizer.h"
#include "engine/HttpClient.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/ResourceArrival.h"
#include "engine/StaticCalls.h"
#include "engine/TextField.h"
#include "engine/WallClock.h"
#include "engine/backends/http/CurlHttpClient.h"
#include "engine/backends/store/MemoryKeyValueStore.h"
#include "engine/backends/store/SqliteKeyValueStore.h"
#include "platform/PlatformSide.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;
// The virtual wall clock starts at 2026-01-01 00:00:00 UTC.
constexpr std::int64_t kWallClockStart = 1767225600;
// The longest `advance`: a day of virtual time (5,184,000 frames) per line.
constexpr double kLongestAdvance = 24 * 60 * 60;
// How far `wallclock` lines may move the wall clock from its start, in all: 100 years.
constexpr std::int64_t kWallClockReach = 36525LL * 24 * 60 * 60;
// The most cells one `drag` line moves a bar, either way (a board is 8 wide).
constexpr std::int64_t kMaxDragCells = 64;
// An error quotes at most this many characters of its line.
constexpr std::size_t kQuotedLineLength = 80;
// What happened since the last dump is kept up to this many entries a list, the newest: a run
// that never dumps (the bot, a long script) must not grow without end.
constexpr std::size_t kMostKeptSinceDump = 1000;
// The engine's recordings are moved into the runner's lists once they hold this many.
constexpr std::size_t kEngineRecordingsMoved = 1000;

// With a statistics server: records every request for the dump and really sends it.
class SendingHttpClient final : public engine::HttpClient {
  public:
    void deliverCompleted() override { sender.deliverCompleted(); }
    engine::RecordingHttpClient recording;

  private:
    void startGet(const std::string& url, engine::HttpCallback callback,
                  double timeoutSeconds) override {
        recording.get(url, {}, timeoutSeconds);
        sender.get(url, std::move(callback), timeoutSeconds);
    }
    engine::CurlHttpClient sender;
};

// Wall time that moves with virtual time, plus whatever the script adds.
class SimWallClock final : public engine::WallClock {
  public:
    std::int64_t nowSeconds() const override {
        return start + offset + static_cast<std::int64_t>(std::floor(virtualSeconds));
    }
    std::int64_t start = kWallClockStart;
    double virtualSeconds = 0;
    std::int64_t offset = 0;
};

// The longest `frame` line: a frame of one second.
constexpr double kLongestFrame = 1;

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return std::nullopt;
    return value;
}

// Digits with at most one decimal point: no sign, exponent, hexadecimal, nan or infinity.
std::optional<double> parsePlainDecimal(const std::string& text) {
    const std::size_t digits = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    const auto points = std::count(text.begin(), text.end(), '.');
    if (digits == 0 || points > 1 || digits + static_cast<std::size_t>(points) != text.size()) {
        return std::nullopt;
    }
    return std::strtod(text.c_str(), nullptr);
}

// A coordinate: any number a float holds (a larger one would not survive the conversion).
std::optional<float> parseCoordinate(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(std::fabs(value) <= std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

// The text after the first `count` words of a line.
std::string restAfterWords(const std::string& line, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    if (at < line.size()) ++at;  // one separating blank belongs to the syntax
    return line.substr(at);
}
}  // namespace

std::optional<engine::Size> parsePixelSize(const std::string& text) {
    constexpr int kMostPixels = 16384;
    const auto side = [](std::string_view digits) -> int {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return 0;
        }
        int value = 0;
        for (char c : digits)
            value = value * 10 + (c - '0');
        return value <= kMostPixels ? value : 0;
    };
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const int width = side(std::string_view(text).substr(0, x));
    const int height = side(std::string_view(text).substr(x + 1));
    if (width < 1 || height < 1) return std::nullopt;
    return engine::Size{static_cast<float>(width), static_cast<float>(height)};
}

namespace {
// One list of what happened since the last dump: the newest entries, and how many older ones
// were let go.
struct KeptList {
    std::deque<std::string> entries;
    std::size_t dropped = 0;

    void add(std::string entry) {
        if (entries.size() == kMostKeptSinceDump) {
            entries.pop_front();
            ++dropped;
        }
        entries.push_back(std::move(entry));
    }
    void clear() {
        entries.clear();
        dropped = 0;
    }
    // The entries for a dump, which starts the list again.
    std::vector<std::string> take() {
        std::vector<std::string> all(std::make_move_iterator(entries.begin()),
                                     std::make_move_iterator(entries.end()));
        clear();
        return all;
    }
};
}  // namespace

// Everything the runner installs and what it saw since the last dump.
struct Runner::Recorder {
    SimWallClock* clock = nullptr;
    engine::RecordingAudioEngine* audio = nullptr;
    PlatformSide platform;
    engine::RecordingHttpClient* http = nullptr;
    KeptList sounds, music, calls, events, requests, logLines, alerts, timelines;

    // Copies what the engine's recording audio, the platform side and the recording client
    // took since the last look into the lists. They keep everything, so once they hold many
    // they are emptied (nobody answers a recorded request in a run: a statistics server answers
    // the sending client).
    void collect() {
        const auto& audioCalls = audio->getCalls();
        for (std::size_t i = audioSeen; i < audioCalls.size(); ++i) {
            const engine::AudioCall& call = audioCalls[i];
            if (call.kind == engine::AudioCall::Kind::PlayEffect) sounds.add(call.file);
            if (call.kind == engine::AudioCall::Kind::PlayBackgroundMusic)
                music.add("play " + call.file);
            if (call.kind == engine::AudioCall::Kind::StopBackgroundMusic) music.add("stop");
            // Pausing holds the effects and the music alike: both lists say so.
            if (call.kind == engine::AudioCall::Kind::PauseAll ||
                call.kind == engine::AudioCall::Kind::ResumeAll) {
                const char* what =
                    call.kind == engine::AudioCall::Kind::PauseAll ? "pause" : "resume";
                sounds.add(what);
                music.add(what);
            }
        }
        audioSeen = audioCalls.size();
        for (std::size_t i = eventsSeen; i < platform.events.size(); ++i)
            events.add(platform.events[i]);
        eventsSeen = platform.events.size();
        const auto& sent = http->getRequests();
        for (std::size_t i = requestsSeen; i < sent.size(); ++i)
            requests.add(sent[i].url);
        requestsSeen = sent.size();
    }
    void collectWhenLarge() {
        if (audio->getCalls().size() < kEngineRecordingsMoved &&
            platform.events.size() < kEngineRecordingsMoved &&
            http->getRequests().size() < kEngineRecordingsMoved) {
            return;
        }
        collect();
        audio->clear();
        platform.events.clear();
        http->clear();
        audioSeen = eventsSeen = requestsSeen = 0;
    }
    std::size_t audioSeen = 0, eventsSeen = 0, requestsSeen = 0;
    std::unique_ptr<GameApplication> application;
    engine::Ptr<GameScene> defaults;  // initial values for the keys before the game exists
    std::uint64_t frames = 0;         // frames of 1/60 s
    double frameLineSeconds = 0;      // what `frame` lines ran, in all
    engine::Size firstFrameSize;      // the screen size another run starts on
    bool skipsLoading = false;        // another run: `start` opens the game screen at once
};

Runner::Runner(RunnerOptions runnerOptions, std::ostream& output)
    : options(std::move(runnerOptions)), out(output), recorder(std::make_unique<Recorder>()) {
    engine::setLogSink([this](const std::string& line) { recorder->logLines.add(line); });
    setenv("TZ", "UTC", 1);
    tzset();
    engine::Random::shared().seed(options.seed);

    auto clock = std::make_unique<SimWallClock>();
    recorder->clock = clock.get();
    engine::setWallClock(std::move(clock));

    auto audio = std::make_unique<engine::RecordingAudioEngine>();
    recorder->audio = audio.get();
    engine::setAudioEngine(std::move(audio));

    if (options.statsUrl.empty()) {
        auto http = std::make_unique<engine::RecordingHttpClient>();
        recorder->http = http.get();
        engine::setHttpClient(std::move(http));
    } else {
        auto http = std::make_unique<SendingHttpClient>();
        recorder->http = &http->recording;
        engine::setHttpClient(std::move(http));
    }
    NetLogTool::setBaseUrl(options.statsUrl);

    if (options.storeFile.empty()) {
        char pattern[] = "/tmp/zelvonic-sim-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        // An empty new file: the store lays its schema into it. Nobody else opens it and it
        // is gone after the run, so it never waits for the disk.
        temporaryStore = pattern;
        std::string problem;
        engine::setKeyValueStore(
            engine::openKeyValueStore(temporaryStore, {.isDurable = false}, problem));
    } else {
        // A given file may be a running game's: that one is left to it.
        std::string problem;
        auto store = engine::openKeyValueStore(options.storeFile, {.isLocked = true}, problem);
        if (!store) {
            storeProblem = problem;
            store = std::make_unique<engine::MemoryKeyValueStore>();
        }
        engine::setKeyValueStore(std::move(store));
    }

    recorder->platform.install();
    engine::staticCalls().setObserver(
        [this](const std::string& call) { recorder->calls.add(call); });
    engine::Timeline::setPlayObserver([this](const engine::Timeline& t, int from, int to, bool) {
        recorder->timelines.add(t.getData().sourceName + " " + std::to_string(from) + ".." +
                                std::to_string(to));
    });

    engine::FileUtils::instance().setResourceRoot(options.resourceDir);
    // Each run is a fresh process as far as the game can tell.
    pGameScene = nullptr;
    gameSceneEntered = false;
    loadingHasShowed = false;
    NetLogTool::resetInstance();
    recorder->defaults = engine::Ptr<GameScene>(new GameScene());
    recorder->firstFrameSize = options.frameSize;
}

void Runner::beginAnotherRun() {
    // The old game goes first, with its timers, actions, touch handlers and queued input.
    engine::Director::instance().reset();
    recorder->application.reset();
    pGameScene = nullptr;
    gameSceneEntered = false;
    loadingHasShowed = false;
    isStarted = false;
    recorder->skipsLoading = true;
    error.clear();
    options.frameSize = recorder->firstFrameSize;
    engine::Random::shared().seed(options.seed);
    engine::setKeyValueStore(std::make_unique<engine::MemoryKeyValueStore>());
    auto audio = std::make_unique<engine::RecordingAudioEngine>();
    recorder->audio = audio.get();
    recorder->audioSeen = 0;
    engine::setAudioEngine(std::move(audio));
    recorder->requestsSeen = recorder->http->getRequests().size();
    recorder->platform.answers = {};
    recorder->platform.events.clear();
    recorder->eventsSeen = 0;
    for (KeptList* list :
         {&recorder->sounds, &recorder->music, &recorder->calls, &recorder->events,
          &recorder->requests, &recorder->logLines, &recorder->timelines, &recorder->alerts})
        list->clear();
    recorder->clock->start = kWallClockStart;
    recorder->clock->offset = 0;
    recorder->clock->virtualSeconds = 0;
    recorder->frames = 0;
    recorder->frameLineSeconds = 0;
    NetLogTool::resetInstance();
}

Runner::~Runner() {
    engine::Director::instance().reset();
    recorder->application.reset();
    pGameScene = nullptr;
    engine::ResourceArrival::instance().clear();
    engine::Timeline::setPlayObserver({});
    engine::setLogSink({});
    // The services it installed die with the run: put the engine's defaults back.
    engine::setStaticCalls(nullptr);
    engine::setAudioEngine(nullptr);
    engine::setHttpClient(nullptr);
    engine::setWallClock(nullptr);
    engine::setKeyValueStore(nullptr);
    if (!temporaryStore.empty()) {
        std::remove(temporaryStore.c_str());
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            std::remove((temporaryStore + suffix).c_str());
    }
}

void Runner::start() {
    if (isStarted) return;
    isStarted = true;
    auto& director = engine::Director::instance();
    if (recorder->skipsLoading) {
        // Another run on this runner: the application launches again straight into the game
        // screen, on what the first run's loading screen loaded.
        recorder->application = std::make_unique<GameApplication>();
        director.setFrameSize(options.frameSize);
        NetLogTool::getInstance()->init();
        if (auto scene = GameScene::create()) director.runWithScene(scene);
        return;
    }
    recorder->application = std::make_unique<GameApplication>();
    recorder->application->initSurfaceAttributes();
    director.setView(engine::View::create("Zelvonic", options.frameSize));
    recorder->application->applicationDidFinishLaunching();
}

double Runner::virtualSeconds() const {
    return static_cast<double>(recorder->frames) / 60.0 + recorder->frameLineSeconds;
}

void Runner::stepFrame(std::optional<double> seconds) {
    if (seconds) {
        recorder->frameLineSeconds += *seconds;
    } else {
        ++recorder->frames;
    }
    recorder->clock->virtualSeconds = virtualSeconds();
    engine::Director::instance().step(seconds ? static_cast<float>(*seconds) : kFrame);
    if (pGameScene && !pGameScene->watchesAlerts()) {
        pGameScene->watchAlerts([this](const std::string& text) { recorder->alerts.add(text); });
    }
    recorder->collectWhenLarge();
    if (onFrame) onFrame();
}

void Runner::advance(double seconds) {
    const auto count = static_cast<long long>(std::llround(seconds * 60.0));
    for (long long i = 0; i < count; ++i)
        stepFrame();
}

bool Runner::fail(int lineNumber, const std::string& line, const std::string& why) {
    // A runaway line (a megabyte without a newline) is quoted by its start only.
    std::string quoted = engine::utf8::prefix(line, kQuotedLineLength);
    if (quoted.size() < line.size()) quoted += "...";
    error = "line " + std::to_string(lineNumber) + ": " + why + ": " + quoted;
    return false;
}

int Runner::runScript(std::istream& in) {
    if (!storeProblem.empty()) {  // the run could not be set up
        error = storeProblem;
        return 2;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!runLine(line, number)) return error.empty() ? 0 : 2;
    }
    return 0;
}

bool Runner::runLine(const std::string& line, int lineNumber) {
    if (!storeProblem.empty()) {
        error = storeProblem;
        return false;
    }
    const std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& command = w[0];
    auto& director = engine::Director::instance();

    if (command == "store") {
        if (w.size() != 3) return fail(lineNumber, line, "store takes a key and a value");
        if (isStarted) return fail(lineNumber, line, "store is only allowed before start");
        auto& store = engine::keyValueStore();
        if (w[2] == "true" || w[2] == "false") {
            store.setBool(w[1], w[2] == "true");
        } else if (auto v = parseInteger(w[2]); v && *v >= INT32_MIN && *v <= INT32_MAX) {
            store.setInt(w[1], static_cast<int>(*v));
        } else {
            return fail(lineNumber, line, "the value must be an int, true or false");
        }
        return true;
    }
    if (command == "seed") {
        const auto seed = w.size() == 2 ? parseInteger(w[1]) : std::nullopt;
        if (!seed || *seed < 0 || *seed > UINT32_MAX)
            return fail(lineNumber, line, "seed takes a number from 0 to 4294967295");
        if (isStarted) return fail(lineNumber, line, "seed is only allowed before start");
        engine::Random::shared().seed(static_cast<std::uint32_t>(*seed));
        return true;
    }
    if (command == "wallclock-start") {
        const auto seconds = w.size() == 2 ? parseInteger(w[1]) : std::nullopt;
        if (!seconds || *seconds < 0 || *seconds > kWallClockStart + kWallClockReach)
            return fail(lineNumber, line,
                        "wallclock-start takes whole seconds since 1970 from 0 to " +
                            std::to_string(kWallClockStart + kWallClockReach));
        if (isStarted)
            return fail(lineNumber, line, "wallclock-start is only allowed before start");
        recorder->clock->start = *seconds;
        return true;
    }
    if (command == "platform") {
        if (w.size() < 2) return fail(lineNumber, line, "platform takes a name and a value");
        PlatformSide::Answers& a = recorder->platform.answers;
        const bool flag = w.size() == 3 && w[2] == "1";
        if (w[1] == "sdk-ready" || w[1] == "interstitial-ready" || w[1] == "background-ready" ||
            w[1] == "rewarded-ready") {
            if (w.size() != 3 || (w[2] != "0" && w[2] != "1")) {
                return fail(lineNumber, line, "readiness is 0 or 1");
            }
            bool& field = w[1] == "sdk-ready"            ? a.isSdkReady
                          : w[1] == "interstitial-ready" ? a.isInterstitialReady
                          : w[1] == "background-ready"   ? a.isBackgroundReady
                                                         : a.isRewardedReady;
            field = flag;
        } else if (w[1] == "device-id") {
            a.deviceId = restAfterWords(line, 2);
        } else if (w[1] == "version") {
            a.version = restAfterWords(line, 2);
        } else {
            return fail(lineNumber, line, "unknown platform answer");
        }
        return true;
    }
    // Neither starts the application: a recording says what is on its way before it starts.
    if (command == "arriving" || command == "arrived") {
        if (w.size() != 2 || (w[1] != "game" && w[1] != "late"))
            return fail(lineNumber, line, command + " takes game or late");
        auto& arrival = engine::ResourceArrival::instance();
        if (command == "arrived") {
            arrival.arrived(w[1]);
            return true;
        }
        // The files here stand for those a web page would still be downloading: the game
        // screen's layout for everything the loading screen waits for, or the late ones.
        arrival.expect(w[1],
                       w[1] == "late" ? ResourceNames::lateFiles()
                                      : std::vector<std::string>{ResourceNames::mainLayout},
                       0);
        return true;
    }
    if (command == "quit") return false;
    if (command == "start") {
        // A screen that starts at another size is not the same as one resized to it: a
        // resize keeps the old centre, so the world lies elsewhere on the screen.
        const auto size = w.size() == 2 ? parsePixelSize(w[1]) : std::nullopt;
        if (w.size() > 2 || (w.size() == 2 && !size))
            return fail(lineNumber, line, "start takes nothing or WxH, each 1 to 16384 pixels");
        if (size && isStarted)
            return fail(lineNumber, line,
                        "start WxH is only allowed before the application starts");
        if (size) options.frameSize = *size;
        start();
        return true;
    }
    // Every other line runs the application.
    start();

    if (command == "advance") {
        const auto seconds = w.size() == 2 ? parsePlainDecimal(w[1]) : std::nullopt;
        if (!seconds || *seconds > kLongestAdvance) {
            return fail(lineNumber, line,
                        "advance takes seconds as a plain decimal from 0 to " +
                            std::to_string(static_cast<int>(kLongestAdvance)));
        }
        advance(*seconds);
        return true;
    }
    if (command == "touch") {
        const auto x = w.size() == 4 ? parseCoordinate(w[2]) : std::nullopt;
        const auto y = w.size() == 4 ? parseCoordinate(w[3]) : std::nullopt;
        if (!x || !y) return fail(lineNumber, line, "touch takes down, move or up and a point");
        const engine::Vec2 p{*x, *y};
        using Phase = engine::Director::TouchPhase;
        if (w[1] == "down") {
            director.queueTouch(Phase::Began, p);
        } else if (w[1] == "move") {
            director.queueTouch(Phase::Moved, p);
        } else if (w[1] == "up") {
            director.queueTouch(Phase::Ended, p);
        } else {
            return fail(lineNumber, line, "touch takes down, move or up");
        }
        stepFrame();
        return true;
    }
    if (command == "finger") {
        using Phase = engine::Director::TouchPhase;
        if (w.size() == 2 && w[1] == "cancel") {
            director.queueTouch(Phase::Cancelled, {});
            return true;
        }
        const auto x = w.size() == 4 ? parseCoordinate(w[2]) : std::nullopt;
        const auto y = w.size() == 4 ? parseCoordinate(w[3]) : std::nullopt;
        const bool known = w.size() > 1 && (w[1] == "down" || w[1] == "move" || w[1] == "up");
        if (!x || !y || !known)
            return fail(lineNumber, line, "finger takes down, move or up and a point, or cancel");
        director.queueTouch(w[1] == "down"   ? Phase::Began
                            : w[1] == "move" ? Phase::Moved
                                             : Phase::Ended,
                            {*x, *y});
        return true;
    }
    if (command == "frame") {
        if (w.size() == 1) {
            stepFrame();
            return true;
        }
        const auto seconds = w.size() == 2 ? parsePlainDecimal(w[1]) : std::nullopt;
        if (!seconds || *seconds > kLongestFrame)
            return fail(lineNumber, line,
                        "frame takes nothing (1/60 s) or seconds as a plain decimal from 0 to 1");
        stepFrame(*seconds);
        return true;
    }
    if (command == "drag") {
        const auto row = w.size() == 4 ? parseInteger(w[1]) : std::nullopt;
        const auto col = w.size() == 4 ? parseInteger(w[2]) : std::nullopt;
        const auto cells = w.size() == 4 ? parseInteger(w[3]) : std::nullopt;
        if (!row || !col || !cells)
            return fail(lineNumber, line, "drag takes a row, a column and a number of cells");
        // Far more than a board's width, and each step is a frame: such a line is a mistake.
        if (*cells < -kMaxDragCells || *cells > kMaxDragCells)
            return fail(
                lineNumber, line,
                "drag moves at most " + std::to_string(kMaxDragCells) + " cells either way");
        if (!pGameScene) return fail(lineNumber, line, "the game screen is not open");
        std::optional<GameSnapshot::Bar> found;
        if (*row >= 0 && *row < kBoardRows && *col >= 0 && *col < kBoardCols) {
            for (const GameSnapshot::Bar& bar : pGameScene->snapshot().bars) {
                if (bar.row == *row && *col >= bar.col && *col < bar.col + bar.width) found = bar;
            }
        }
        if (!found) return fail(lineNumber, line, "no bar covers that cell");
        using Phase = engine::Director::TouchPhase;
        const engine::Vec2 p = pGameScene->barCenter(found->row, found->col, found->width);
        const float distance = cellsToPoints(static_cast<int>(*cells));
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(distance) / 10.0f)));
        director.queueTouch(Phase::Began, p);
        stepFrame();
        for (int i = 1; i <= steps; ++i) {
            director.queueTouch(
                Phase::Moved,
                p + engine::Vec2{distance * static_cast<float>(i) / static_cast<float>(steps), 0});
            stepFrame();
        }
        director.queueTouch(Phase::Ended, p + engine::Vec2{distance, 0});
        stepFrame();
        return true;
    }
    if (command == "press" || command == "type") {
        if (w.size() < 3 || (command == "press" && w.size() != 3)) {
            return fail(lineNumber, line, command + " takes a layout and a node path");
        }
        if (!pGameScene) return fail(lineNumber, line, "the game screen is not open");
        engine::Node* root = pGameScene->layoutNamed(w[1]);
        if (!root) return fail(lineNumber, line, "unknown layout");
        if (command == "press") {
            auto* button = root->getChildByPath<engine::Button>(w[2]);
            if (!button) return fail(lineNumber, line, "no button at that path");
            button->fireTouchEnded();
        } else {
            auto* field = root->getChildByPath<engine::TextField>(w[2]);
            if (!field) return fail(lineNumber, line, "no text field at that path");
            field->replaceText(restAfterWords(line, 3));
        }
        return true;
    }
    if (command == "callback") {
        if (w.size() < 2 || w.size() > 3)
            return fail(lineNumber, line, "callback takes a name and maybe a number");
        const auto number = w.size() == 3 ? parseInteger(w[2]) : std::optional<long long>(0);
        if (!number || *number < INT32_MIN || *number > INT32_MAX) {
            return fail(lineNumber, line, "the argument must be an int");
        }
        if (w[1] == "interstitialLoaded") {
            Java_com_game_ad_AdSDK_interstitialLoaded(nullptr, nullptr);
        } else if (w[1] == "adShowedToJni") {
            Java_com_game_ad_AdSDK_adShowedToJni(nullptr, nullptr);
        } else if (w[1] == "adClickedToJni") {
            Java_com_game_ad_AdSDK_adClickedToJni(nullptr, nullptr);
        } else if (w[1] == "rewardedClosed" && w.size() == 3) {
            Java_com_game_ad_AdSDK_rewardedClosed(nullptr, nullptr,
                                                  static_cast<std::int32_t>(*number));
        } else if (w[1] == "interstitialClosed") {
            Java_com_game_ad_AdSDK_interstitialClosed(nullptr, nullptr);
        } else {
            return fail(lineNumber, line, "unknown callback (rewardedClosed takes a number)");
        }
        return true;
    }
    if (command == "frame-size") {
        // As a resized window: the screen is laid out again before the next frame.
        const auto size = w.size() == 2 ? parsePixelSize(w[1]) : std::nullopt;
        if (!size) return fail(lineNumber, line, "frame-size takes WxH, each 1 to 16384 pixels");
        director.setFrameSize(*size);
        return true;
    }
    if (command == "background") {
        recorder->application->applicationDidEnterBackground();
        return true;
    }
    if (command == "foreground") {
        recorder->application->applicationWillEnterForeground();
        return true;
    }
    if (command == "wallclock") {
        const auto seconds = w.size() == 2 ? parseInteger(w[1]) : std::nullopt;
        if (!seconds) return fail(lineNumber, line, "wallclock takes whole seconds");
        // Both within the reach, so the sum cannot overflow.
        const std::int64_t offset = recorder->clock->offset;
        const auto withinReach = [](std::int64_t s) {
            return s >= -kWallClockReach && s <= kWallClockReach;
        };
        if (!withinReach(*seconds) || !withinReach(offset + *seconds)) {
            return fail(lineNumber, line,
                        "the wall clock moves at most " + std::to_string(kWallClockReach) +
                            " seconds (100 years) from its start");
        }
        recorder->clock->offset = offset + *seconds;
        return true;
    }
    if (command == "screenshot") {
        const std::string file = restAfterWords(line, 1);
        if (file.empty()) return fail(lineNumber, line, "screenshot takes a file name");
        std::string problem;
        if (!takeScreenshot(file, problem)) return fail(lineNumber, line, problem);
        return true;
    }
    if (command == "dump") {
        out << dumpJson() << '\n';
        out.flush();
        return true;
    }
    return fail(lineNumber, line, "unknown command");
}

bool Runner::takeScreenshot(const std::string& file, std::string& problem) {
    // The frame as the last step left it, drawn in memory; the runner draws nothing otherwise.
    SoftRenderer soft;
    engine::Director& director = engine::Director::instance();
    engine::Renderer* previous = director.getRenderer();
    director.setRenderer(&soft);
    director.redraw();
    director.setRenderer(previous);
    for (const std::string& texture : soft.problems())
        engine::log("zelvonic-sim: screenshot: cannot draw the picture '%s'", texture.c_str());
    if (!writePng(file, soft.width(), soft.height(), soft.pixels(), problem)) {
        problem = "the screenshot cannot be written: " + problem;
        return false;
    }
    return true;
}

std::string Runner::dumpJson() {
    using json = nlohmann::ordered_json;
    const GameSnapshot s = (pGameScene ? *pGameScene : *recorder->defaults).snapshot();
    const rules::Game& g = s.game;
    json j;
    j["time"] = virtualSeconds();
    engine::Scene* running = engine::Director::instance().getRunningScene();
    j["scene"] = dynamic_cast<GameScene*>(running) ? "game" : "loading";
    j["gameState"] = static_cast<int>(g.state);
    j["score"] = g.score;
    j["highScore"] = g.highScore;
    j["board"] = json::array();
    for (const Row& row : g.board.grid)
        j["board"].push_back(row);
    j["preData"] = g.preview;
    j["blocks"] = json::array();
    for (const GameSnapshot::Bar& b : s.bars) {
        j["blocks"].push_back({{"width", b.width},
                               {"color", b.color},
                               {"row", b.row},
                               {"col", b.shownCol},
                               {"isBreakBlock", b.isBomb},
                               {"isMoving", b.isMoving}});
    }
    j["itemReturn"] = s.itemReturn;
    j["itemTip"] = s.itemTip;
    j["comboCount"] = g.comboCount;
    j["eliminateRowCount"] = g.eliminateRowCount;
    j["isNeedAddPreData"] = g.rowDue;
    j["isNeedAddTwoPreData"] = g.twoRowsDue;
    j["isAddingPreData"] = g.rowOnItsWay;
    j["isPaused"] = s.isPaused;
    j["isRelifeUsed"] = g.reviveUsed;
    j["hasLastStep"] = g.hasLastStep;
    j["hasReturned"] = g.hasReturned;
    j["isTipShown"] = s.isTipShown;
    j["roundCount"] = g.roundCount;
    j["useHardPreset"] = g.supply.useHardPreset;
    j["isFixedMode"] = g.supply.isFixedMode;
    j["fixedModeChance"] = g.supply.fixedModeChance;
    j["tutorialFinished"] = g.tutorialFinished;

    json store = json::object();
    for (const auto& entry : engine::keyValueStore().entries()) {
        std::visit([&](const auto& v) { store[entry.key] = v; }, entry.value);
    }
    j["store"] = store;

    recorder->collect();
    // A list that outgrew its keep since the last dump says how many of its oldest went.
    json dropped = json::object();
    const std::pair<const char*, KeptList*> lists[] = {
        {"sounds", &recorder->sounds}, {"music", &recorder->music},
        {"calls", &recorder->calls},   {"events", &recorder->events},
        {"http", &recorder->requests}, {"log", &recorder->logLines},
        {"alerts", &recorder->alerts}, {"timelines", &recorder->timelines},
    };
    for (const auto& [name, list] : lists) {
        if (list->dropped > 0) dropped[name] = list->dropped;
        j[name] = list->take();
    }
    if (!dropped.empty()) j["dropped"] = dropped;
    // Invalid UTF-8 from a log line must not end the run.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}
