// The statistics reporter against a real HTTP server on 127.0.0.1: every report's exact path
// and query, text that survives encoding, the base URL setting, the identity kept in the store,
// and servers that are down, slow or broken, which must change nothing in the game.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "NetLogTool.h"
#include "PlatformBridge.h"
#include "engine/KeyValueStore.h"
#include "engine/backends/store/MemoryKeyValueStore.h"
#include "engine/support/HttpTestServer.h"
#include "support/GameFixture.h"

using enginetest::HttpTestReply;
using enginetest::HttpTestServer;
using gametest::GameFixture;

namespace {

// The expected times below derive from this value plus the seconds passed to `wallclock`, so
// 1767225700 is the launch plus 100.
constexpr std::int64_t kStart = 1767225600;  // the runner's wall clock at launch
// The characters that RFC 3986 lets stand unescaped in a URL; the comment test adds only the
// percent sign to this set.
const std::string kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// Compared as a whole log entry by `count`, so the wording must match to the letter.
const std::string kNoUrlLine = "NetLogTool: no statistics server URL is set; reports are not sent";

// Undoes percent escapes only. A plus sign stays a plus, so a space sent in the form style as "+"
// would fail the comparison instead of passing unnoticed.
std::string decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow the percent sign. In "%2F" at the very end, i + 2 is the
        // last index and the escape is still read, while a lone trailing "%" is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of `key` in a request line "GET /path?query HTTP/1.1", still encoded.
std::string queryValue(const std::string& requestLine, const std::string& key) {
    // Cuts off the protocol after the last space, which would otherwise cling to the value of the
    // last pair.
    const std::string target = requestLine.substr(0, requestLine.rfind(' '));
    const std::size_t query = target.find('?');
    std::size_t at = query;
    // `at` stands on the "?" first and then on each "&" in turn. Without a query it is npos from
    // the start, and the loop is skipped.
    while (at != std::string::npos) {
        const std::size_t end = target.find('&', at + 1);
        // For the last pair `end` is npos; the length is then huge and substr stops at the end of
        // the text.
        const std::string pair = target.substr(at + 1, end - at - 1);
        // The "=" belongs to the comparison, so the key "app" does not match "app_type=18".
        if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
        at = end;
    }
    // An absent key gives a marker that differs from an empty value, such as the one in "email=".
    return "<missing>";
}

int count(const nlohmann::json& list, const std::string& item) {
    return static_cast<int>(std::count(list.begin(), list.end(), item));
}

class ReporterTest : public GameFixture {
  protected:
    // Each run is a fresh process, the reporter included.
    void SetUp() override {}

    // Replaces the running game by a new one, and may be called several times in one test. The
    // empty default for `storeFile` serves tests that need nothing kept between runs.
    void startRunner(const std::string& statsUrl, engine::Size frameSize = {720, 1280},
                     const std::string& storeFile = {}) {
        // The old runner goes first, while the reporter it may use still exists; then the reporter
        // and the output are cleared, so nothing of the earlier run reaches the next one.
        runner.reset();
        NetLogTool::resetInstance();
        out.str("");
        RunnerOptions options;
        options.seed = 7;
        options.storeFile = storeFile;
        options.frameSize = frameSize;
        options.statsUrl = statsUrl;
        options.resourceDir = RESOURCE_DIR;
        runner = std::make_unique<Runner>(options, out);
        // The output starts again from nothing, so the count of lines already read must do so too.
        lineNumber = 0;
    }

    // Looks the instance up on each call, because a reference kept across `resetInstance` would
    // point to the discarded one.
    static NetLogTool& reporter() { return *NetLogTool::getInstance(); }
};

TEST_F(ReporterTest, EveryReportArrivesWithItsExactPathAndQuery) {
    HttpTestServer server;
    startRunner(server.url(""), {1080, 1920});
    // The slash, the two-byte letter and the plus all need escaping: they come out as %2F, %C3%BC
    // and %2B in the expected paths.
    run("platform device-id dev/1\xC3\xBC\nplatform version 2.0+beta\nstart");
    run("callback adShowedToJni\ncallback adClickedToJni");
    reporter().logComment(4, "fine", "");
    reporter().logVirtualDevidceID();
    run("wallclock 100");
    // With false the open time stays at launch: open_time is 1767225600 and update_time
    // 1767225700.
    reporter().updateLogGameTime(false);
    run("wallclock 50");
    // With true the current time becomes the new open time, so both fields read 1767225750, and
    // the death report that follows carries this open time too.
    reporter().updateLogGameTime(true);
    reporter().logDie(321, 95);

    const std::string id = "&virtual_device_id=dev%2F1%C3%BC";
    const std::string version = "&version=2.0%2Bbeta";
    const std::vector<std::string> expected = {
        "/app/AdShow.php?app_type=18" + id + version,
        "/app/AdClick.php?app_type=18" + id + version,
        "/app/comment.php?app_type=18" + version + "&star=4&comment=fine&email=",
        "/Device.php?virtual_device_id=dev%2F1%C3%BC&system_type=1&frame_width=1080"
        "&frame_height=1920&idfa=sim-idfa&app_type=18",
        "/GameTimeLog.php?virtual_device_id=dev%2F1%C3%BC&app_type=18&open_time=1767225600"
        "&update_time=1767225700" +
            version,
        "/GameTimeLog.php?virtual_device_id=dev%2F1%C3%BC&app_type=18&open_time=1767225750"
        "&update_time=1767225750" +
            version,
        "/DieLog.php?virtual_device_id=dev%2F1%C3%BC&app_type=18&die_score=321"
        "&open_time=1767225750" +
            version + "&round_time=95",
    };
    std::vector<std::string> urls, lines;
    for (const std::string& path : expected) {
        urls.push_back(server.url(path));
        lines.push_back("GET " + path + " HTTP/1.1");
    }
    // The dump lists the URLs in the order of the calls, so this comparison is made unsorted,
    // unlike the one for arrivals.
    EXPECT_EQ(dump()["http"], urls);
    // Transfers run side by side, so they may arrive in any order.
    ASSERT_TRUE(server.waitForRequests(expected.size(), std::chrono::seconds(10)));
    std::vector<std::string> arrived = server.requestLines();
    std::sort(arrived.begin(), arrived.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(arrived, lines);
}

// Ids fill a 100-byte buffer and the version a 50-byte one; an answer too long for them is cut
// between two characters.
TEST_F(ReporterTest, LongIdsAndVersionsAreCutAtACharacterBoundary) {
    // The last byte of each buffer goes to the terminator, which leaves 99 bytes for an id and 49
    // for a version.
    struct Case {
        std::string answer;
        std::size_t idBytes;       // what getDeviceId keeps
        std::size_t versionBytes;  // what getAppVersionId keeps
    };
    // Leaves exactly two bytes free in the id; `a47` does the same for the version.
    const std::string a97(97, 'a');
    const std::string a47(47, 'a');
    // Each answer is used for both buffers. With 98 letters and a two-byte one the id would need
    // 100 bytes, so it ends at 98. With 47 letters and a four-byte face, all 51 bytes fit the id,
    // but the version stops at 47.
    const Case cases[] = {
        {std::string(99, 'a'), 99, 49},
        {std::string(100, 'a'), 99, 49},
        {a97 + "\xC3\xBC", 99, 49},                      // a two-byte letter just fits
        {a97 + "a\xC3\xBC", 98, 49},                     // cut before it
        {a97 + "\xE2\x82\xAC", 97, 49},                  // a three-byte sign, one byte short
        {std::string(96, 'a') + "\U0001F600b", 96, 49},  // a four-byte face
        {a47 + "\xC3\xBC", 49, 49},
        {a47 + "a\xC3\xBC", 50, 48},
        {a47 + "\U0001F600", 51, 47},
        {a47 + std::string(60, '\x80'), 99, 49},  // not UTF-8: cut as bytes
    };
    startRunner("");
    for (const Case& k : cases) {
        run("platform device-id " + k.answer + "\nplatform version " + k.answer);
        // The array belongs to the caller and is released with delete[] after the comparison.
        char* id = getDeviceId();
        EXPECT_EQ(std::string(id), k.answer.substr(0, k.idBytes)) << k.answer;
        delete[] id;
        EXPECT_EQ(std::string(getAppVersionId()), k.answer.substr(0, k.versionBytes)) << k.answer;
    }
}

TEST_F(ReporterTest, CommentTextArrivesIntactAfterDecoding) {
    // Includes the zero byte, so text that passes through a C string on its way would arrive cut
    // short.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // The second case holds the characters that structure a URL; left unescaped, they would split
    // the value or end the query early.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"naïve & 50% = \"ok\" + 日本", "me+you@example.org"},
        {"a=b&c=d?#/ ~-._", ""},
        {everyByte, everyByte},
        {"", "x y"},
    };
    HttpTestServer server;
    startRunner(server.url(""));
    run("start");
    // The index is sent as the star count, which later tells which case a request belongs to,
    // whatever the order of arrival.
    for (std::size_t i = 0; i < cases.size(); ++i)
        reporter().logComment(static_cast<int>(i), cases[i].first, cases[i].second);
    ASSERT_TRUE(server.waitForRequests(cases.size(), std::chrono::seconds(10)));
    const std::vector<std::string> arrived = server.requestLines();
    ASSERT_EQ(arrived.size(), cases.size());
    for (const std::string& line : arrived) {
        const std::size_t star = std::stoul(queryValue(line, "star"));
        // Guards the lookups below against an index outside `cases`.
        ASSERT_LT(star, cases.size()) << line;
        const std::string comment = queryValue(line, "comment");
        EXPECT_EQ(decode(comment), cases[star].first) << line;
        EXPECT_EQ(decode(queryValue(line, "email")), cases[star].second) << line;
        // Only unreserved characters and upper-case escapes.
        EXPECT_EQ(comment.find_first_not_of(kUnreserved + "%"), std::string::npos) << line;
        // Checks the two characters after each percent sign, since the character set above would
        // also admit lower-case hex digits.
        for (std::size_t at = comment.find('%'); at != std::string::npos;
             at = comment.find('%', at + 1)) {
            EXPECT_EQ(comment.substr(at + 1, 2).find_first_not_of("0123456789ABCDEF"),
                      std::string::npos)
                << line;
        }
        // A search with rfind from position 0 can only match at the start, so this is a prefix
        // test. It also shows that no device id stands before the star count.
        EXPECT_EQ(line.rfind("GET /app/comment.php?app_type=18&version=1.0.0&star=", 0), 0u);
    }
}

TEST_F(ReporterTest, WithoutAUsableBaseUrlNothingIsSentAndOneLineSaysSo) {
    const std::string bad = "is not an http:// or https:// URL";
    // An unset URL comes first, then five refused ones: another scheme, no scheme, no host, a
    // query in the base, and a space in the host.
    for (const std::string url : {"", "ftp://example.org", "127.0.0.1:8080", "http://",
                                  "http://example.org/?x=1", "http://exa mple.org"}) {
        SCOPED_TRACE(url);
        startRunner(url);
        run("start\ncallback adShowedToJni\ncallback adClickedToJni");
        reporter().logDie(1, 2);
        // Both kinds of log line are looked up in this one dump, because a later dump holds only
        // newer lines.
        auto state = dump();
        EXPECT_TRUE(state["http"].empty());
        EXPECT_EQ(count(state["log"], kNoUrlLine), 1);
        const bool isRefused =
            std::any_of(state["log"].begin(), state["log"].end(),
                        [&](const std::string& l) { return l.find(bad) != std::string::npos; });
        // An unset URL is a valid choice and gets no complaint about its form; a malformed one
        // gets that line as well as the general one.
        EXPECT_EQ(isRefused, !url.empty());
        // Once per process, not per report.
        run("callback adShowedToJni");
        EXPECT_EQ(count(dump()["log"], kNoUrlLine), 0);
    }
}

TEST_F(ReporterTest, ATrailingSlashOfTheBaseUrlIsDropped) {
    // No server is needed, as only the recorded URL is examined.
    const std::string base = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort());
    startRunner(base + "//");
    run("start\ncallback adShowedToJni");
    EXPECT_EQ(NetLogTool::getBaseUrl(), base);
    // Joined with the slashes still present, the URL would read "///app/AdShow.php".
    EXPECT_EQ(dump()["http"][0], base +
                                     "/app/AdShow.php?app_type=18&virtual_device_id=sim-device"
                                     "&version=1.0.0");
}

TEST_F(ReporterTest, TheFirstRunFixesTheIdentityAndLaterRunsReadItBack) {
    // A writable array, because mkstemp replaces the X characters in place.
    char pattern[] = "/tmp/zelvonic-reporter-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // Only the name is needed. The file stays behind empty, and the first run must treat that as a
    // fresh install.
    close(fd);
    const std::string storeFile = pattern;

    startRunner("", {720, 1280}, storeFile);
    run("start");
    EXPECT_TRUE(reporter().isInFirstLaunch());
    EXPECT_EQ(reporter().getFirstOpenTime(), kStart);
    EXPECT_EQ(reporter().getOpenTime(), kStart);
    EXPECT_EQ(reporter().getVirtualDeviceId(), "sim-device");
    EXPECT_EQ(reporter().getFrameSize(), engine::Size(720, 1280));
    auto state = dump();
    EXPECT_EQ(state["store"]["firstOpenTime"], kStart);
    // The stored flag is already false while `isInFirstLaunch` above still answers true: the
    // answer holds for this process, the stored flag is for the next.
    EXPECT_EQ(state["store"]["isFirstLaunch_ntlt"], false);

    startRunner("", {720, 1280}, storeFile);
    run("start\nwallclock 5000");
    EXPECT_FALSE(reporter().isInFirstLaunch());
    // A process started later keeps the first opening and moves only its own open time.
    NetLogTool::resetInstance();
    // This call creates the new reporter, after the clock has moved, which is why its open time is
    // the start plus 5000.
    EXPECT_EQ(reporter().getFirstOpenTime(), kStart);
    EXPECT_EQ(reporter().getOpenTime(), kStart + 5000);
    EXPECT_FALSE(reporter().isInFirstLaunch());
    EXPECT_EQ(dump()["store"]["firstOpenTime"], kStart);

    // The runner was given this file as its store, so it is destroyed before the file is deleted.
    runner.reset();
    std::remove(storeFile.c_str());
}

TEST_F(ReporterTest, AnUnreadableFirstOpenTimeIsReplacedByThisRun) {
    const std::vector<engine::StoredValue> stored = {true, std::string("soon"), std::string("")};
    for (const engine::StoredValue& value : stored) {
        startRunner("");
        // Planted after the runner is built and before the game starts, so the reporter meets the
        // bad value on its first read.
        engine::keyValueStore().setMany({{"firstOpenTime", value}});
        run("start");
        EXPECT_EQ(reporter().getFirstOpenTime(), kStart);
        auto state = dump();
        EXPECT_EQ(state["store"]["firstOpenTime"], kStart);
        EXPECT_TRUE(std::any_of(state["log"].begin(), state["log"].end(), [](const std::string& l) {
            return l.find("firstOpenTime is not a time") != std::string::npos;
        }));
    }
}

TEST_F(ReporterTest, AFirstOpeningPast2038IsKeptWhole) {
    // The largest signed 32-bit value is 2147483647. The clock step of 2232774400 seconds needed
    // to get here exceeds it as well.
    constexpr std::int64_t kLate = 4'000'000'000;  // beyond a 32-bit int
    startRunner("");
    run("start\nwallclock " + std::to_string(kLate - kStart));
    // A fresh install at that time: a new store and a new process.
    engine::setKeyValueStore(std::make_unique<engine::MemoryKeyValueStore>());
    NetLogTool::resetInstance();
    EXPECT_EQ(reporter().getFirstOpenTime(), kLate);
    // Read as text to show the complete number in the store, with no truncation or exponent.
    EXPECT_EQ(engine::keyValueStore().getString("firstOpenTime"), "4000000000");
    NetLogTool::resetInstance();
    // The reporter before this one created the value; this one has to read it back from the store,
    // which covers the other direction.
    EXPECT_EQ(reporter().getFirstOpenTime(), kLate);
    EXPECT_FALSE(reporter().isInFirstLaunch());
}

// A game run twice on the same seed, once with nothing sent and once against a failing
// server, must show the same state frame for frame, and the frames must go on while requests
// hang.
TEST_F(ReporterTest, AServerThatIsDownSlowOrBrokenChangesNothingInTheGame) {
    enum class Kind { None, Down, Held, Garbage, Error };
    // Plays one fixed script against the given kind of server and returns the snapshots. Calls may
    // differ only in the server, or the comparison at the end means nothing.
    auto play = [&](Kind kind) {
        std::unique_ptr<HttpTestServer> server;
        std::string url;
        if (kind == Kind::Down) {
            url = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort());
        } else if (kind != Kind::None) {
            // A held reply waits for `release`, garbage is a broken answer, and the error is a 500
            // with a body of 100000 bytes.
            server = std::make_unique<HttpTestServer>([kind](const std::string&) {
                HttpTestReply reply;
                reply.isHeld = kind == Kind::Held;
                reply.isGarbage = kind == Kind::Garbage;
                if (kind == Kind::Error) reply = {500, std::string(100000, '\x7f')};
                return reply;
            });
            url = server->url("");
        }
        startRunner(url);
        run("store hasOpen true\nstore tutorialFinished true\nstart\nadvance 7");
        run("callback adShowedToJni\ncallback adClickedToJni");
        reporter().logComment(3, "slow?", "");
        if (server) {
            // The two ad callbacks and the comment make three requests. Waiting for them ensures
            // that they have reached the server before the first snapshot.
            EXPECT_TRUE(server->waitForRequests(3, std::chrono::seconds(10)));
        }
        std::vector<nlohmann::json> states;
        auto keep = [&] {
            auto state = dump();
            // The URLs and the log differ between the runs by design, so they are taken out before
            // comparing.
            state.erase("http");
            state.erase("log");
            states.push_back(state);
        };
        keep();
        // Five seconds of game time in 20 steps, with a snapshot after each, while held requests
        // are still open.
        for (int i = 0; i < 20; ++i) {
            runner->advance(0.25);
            keep();
        }
        // Late answers arrive between frames and change nothing either.
        if (server) server->release();
        for (int i = 0; i < 20; ++i) {
            // Real time has to pass for answers to arrive. The game itself moves only by
            // `advance`, so the pause does not alter the state; the reference run makes the same
            // steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runner->advance(1.0 / 60.0);
        }
        keep();
        // Ends the runner while the server it talks to still exists.
        runner.reset();
        return states;
    };
    const auto reference = play(Kind::None);
    // Makes sure that the script really reached the game; otherwise equal snapshots of some other
    // scene would prove little.
    ASSERT_EQ(reference.back()["scene"], "game");
    for (Kind kind : {Kind::Down, Kind::Held, Kind::Garbage, Kind::Error}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto states = play(kind);
        // Each run gives 22 snapshots: one at the start, 20 in the loop and one at the end. Equal
        // sizes keep the indexing below in range.
        ASSERT_EQ(states.size(), reference.size());
        for (std::size_t i = 0; i < states.size(); ++i)
            EXPECT_EQ(states[i], reference[i]) << "state " << i;
    }
}

}  // namespace
