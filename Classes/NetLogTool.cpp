/*
 * Sends usage reports as HTTP GETs and turns chosen counts of rounds, ads, play time and levels
 * into analytics events. A report method builds a path with its query, send puts the base URL in
 * front, and doGet hands the whole to the HTTP client. A counter method mostly gives its table to
 * countUp, which matches the stored count against the milestone families and passes hits through
 * logEvent to the platform bridge. Counts, first opening time and used event names lie in the
 * key-value store, so they outlast the instance. The constructor reads clock, store, view and
 * bridge, which must be usable before the first getInstance.
 */
#include "NetLogTool.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <memory>
#include <vector>

#include "Counting.h"
#include "PlatformBridge.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "engine/WallClock.h"

namespace {
// Goes out as app_type in each of the six reports.
constexpr int kAppType = 18;
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kThreeDaySeconds = 3 * kDaySeconds;

// Day and ThreeDays run from the first opening of the game; they are not rolling windows over
// recent play. FirstRun depends on the launch and not on the clock.
enum class Window { FirstRun, Total, Day, ThreeDays };

struct Milestones {
    Window window;
    // A count must equal one of these values: with {5, 10}, a count of 7 sends nothing.
    std::set<int> values;
    const char* format;  // "%d" stands for the count
};

// Settings outlive the instance: a runner sets the URL before the reporter exists.
struct Settings {
    // Either empty, which switches the reports off, or a checked URL without a trailing slash,
    // since the report paths bring their own.
    std::string baseUrl;
    bool hasWarnedNoBaseUrl = false;
};

// Built on first use, so setBaseUrl works before there is a reporter and resetInstance leaves the
// URL alone.
Settings& settings() {
    static Settings s;
    return s;
}

// Owned here: getInstance creates it and resetInstance deletes it.
NetLogTool* instance = nullptr;

std::string eventName(const char* format, int count) {
    std::string name = format;
    // Plain text replacement of the first "%d", not printf formatting: "ls_play_%d_min_total" with
    // 20 gives "ls_play_20_min_total". A format without the mark comes back unchanged.
    if (const auto at = name.find("%d"); at != std::string::npos)
        name.replace(at, 2, std::to_string(count));
    return name;
}

// A query component per RFC 3986: unreserved characters stay, every other byte is %XX.
std::string encode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, a byte of 0x80 or more is negative, and its shifted value would
        // index before the start of kHex. As unsigned, 0xC3 splits into 12 and 3 and becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool isUnreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                  c == '~';
        if (isUnreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

// The default "%g" form: a whole pixel count has no decimal point.
std::string formatFloat(float value) {
    return engine::formatNumber(value);
}

// The result is already encoded, so callers append it as it is; a second encode would turn each
// "%" into "%25". The bridge's pointer is to its own static array, so unlike the device id it must
// not go through takeBuffer, which would delete it.
std::string appVersion() {
    const char* version = getAppVersionId();
    return encode(version ? version : "");
}

// Takes over a bridge buffer (a new char[]) and gives its text.
std::string takeBuffer(char* buffer) {
    // The array form frees with delete[], matching the bridge's new char[]. The text is copied
    // before the buffer goes, and a null buffer gives an empty string.
    const std::unique_ptr<char[]> owned(buffer);
    return owned ? std::string(owned.get()) : std::string();
}

bool isHttpUrl(const std::string& url) {
    // Without "://" find gives npos and the whole text becomes the scheme, so a bare "http" would
    // pass the name test; the second find below refuses it.
    std::string scheme = url.substr(0, url.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if ((scheme != "http" && scheme != "https") || url.find("://") == std::string::npos) {
        return false;
    }
    const std::string rest = url.substr(scheme.size() + 3);
    // Also true for an empty rest, so a scheme followed by nothing or by slashes alone is refused.
    if (rest.find_first_not_of('/') == std::string::npos) return false;  // no host
    // Report paths are joined on as plain text, so a "?" or "#" in the base would swallow them
    // into its query or fragment. Blanks and control characters are refused as well.
    return std::none_of(rest.begin(), rest.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7f || c == '?' || c == '#';
    });
}
}  // namespace

struct NetLogTool::CounterTable {
    // The count's name in the store. Renaming it would start the count again for existing players.
    const char* key;
    std::vector<Milestones> families;  // in the order their events go out
};

namespace {
// The families overlap on purpose of their values: the 20th round, played on the first launch
// within a day of the first opening, sends all four events, from "ls_play_20_round_fo" to
// "ls_play_20_round_in_72_hours".
const NetLogTool::CounterTable& playRoundTable() {
    static const NetLogTool::CounterTable table{
        "game_over_count_nlt",
        {{Window::FirstRun, {6, 8, 10, 15, 20}, "ls_play_%d_round_fo"},
         {Window::Total, {5, 10, 15, 20, 25, 30}, "ls_play_%d_round_total"},
         {Window::Day, {20, 30}, "ls_play_%d_round_in_24_hours"},
         {Window::ThreeDays, {20, 30, 60}, "ls_play_%d_round_in_72_hours"}}};
    return table;
}

// The 30th interstitial is in the Day and ThreeDays families: within 24 hours it sends both
// events, on the second or third day just the 72-hour one.
const NetLogTool::CounterTable& interstitialTable() {
    static const NetLogTool::CounterTable table{
        "interstitialCount",
        {{Window::FirstRun, {3, 5, 10, 12}, "ls_interstitial_%d_time_fo"},
         {Window::Total, {5, 10, 20}, "ls_interstitial_%d_time_total"},
         {Window::Day, {15, 20, 30}, "ls_interstitial_%d_time_in_24_hours"},
         {Window::ThreeDays, {30, 50}, "ls_interstitial_%d_time_in_72_hours"}}};
    return table;
}

// The value 5 stands in all four families, so one fifth rewarded ad can send four events.
const NetLogTool::CounterTable& rewardedTable() {
    static const NetLogTool::CounterTable table{
        "rewardedCount",
        {{Window::FirstRun, {3, 5}, "ls_rewarded_%d_time_fo"},
         {Window::Total, {5, 8, 15, 20}, "ls_rewarded_%d_time_total"},
         {Window::Day, {5}, "ls_rewarded_%d_time_in_24_hours"},
         {Window::ThreeDays, {5, 8, 10, 13}, "ls_rewarded_%d_time_in_72_hours"}}};
    return table;
}

// Nothing here measures time: the count moves with calls of onEventPlayTime, so the minutes in the
// event names hold only if the caller makes one call per minute played.
const NetLogTool::CounterTable& playTimeTable() {
    static const NetLogTool::CounterTable table{
        "timeMin",
        {{Window::FirstRun, {10, 25}, "ls_play_%d_min_fo"},
         {Window::Total, {20, 30, 60}, "ls_play_%d_min_total"},
         {Window::Day, {60}, "ls_play_%d_min_in_24_hours"},
         {Window::ThreeDays, {60}, "ls_play_%d_min_in_72_hours"}}};
    return table;
}

// Finished levels have no time windows, so a plain set does instead of a CounterTable.
const std::set<int>& finishedLevelValues() {
    static const std::set<int> values{5, 10, 15, 20, 25};
    return values;
}

}  // namespace

NetLogTool* NetLogTool::getInstance() {
    if (!instance) instance = new NetLogTool();
    return instance;
}

void NetLogTool::resetInstance() {
    // Pointers got from getInstance earlier dangle after this. The stored values stay, so the next
    // reporter finds isFirstLaunch false.
    delete instance;
    instance = nullptr;
    // Lets the next run log a missing URL once more.
    settings().hasWarnedNoBaseUrl = false;
}

void NetLogTool::setBaseUrl(std::string url) {
    // An empty URL skips the check, as it is the way to switch reports off without a message.
    if (!url.empty() && !isHttpUrl(url)) {
        engine::log(
            "NetLogTool: the statistics server URL \"%s\" is not an http:// or https:// URL with "
            "a host and no query; reports are not sent",
            url.c_str());
        url.clear();
    }
    // Drops all trailing slashes, so that joining a path gives a single one. The check above
    // ensured a host, so the loop stops there and cannot eat into the scheme.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    settings().baseUrl = std::move(url);
}

const std::string& NetLogTool::getBaseUrl() {
    return settings().baseUrl;
}

NetLogTool::NetLogTool() {
    // What this device and this start are.
    const std::int64_t now = engine::wallClock().nowSeconds();
    systemType = 1;
    frameSize = engine::Director::instance().getFrameSize();
    virtualDeviceId = takeBuffer(getDeviceId());
    // Must be set before readFirstOpenTime, which falls back on it when the store has no usable
    // time.
    openTime = now;
    // When the game was first opened, and whether this is its first launch.
    readFirstOpenTime();
    engine::KeyValueStore& store = engine::keyValueStore();
    // A missing key means no launch came before, hence the default true. The value is read before
    // the next line overwrites it, and the member keeps the answer for the whole run.
    isFirstLaunch = store.getBool("isFirstLaunch_ntlt", true);
    store.setBool("isFirstLaunch_ntlt", false);
}

// The store's ints are 32 bits: a time past 2038 is kept as its decimal text instead, so it is
// neither cut nor lost. Anything unreadable counts as absent.
void NetLogTool::readFirstOpenTime() {
    engine::KeyValueStore& store = engine::keyValueStore();
    firstOpenTime = 0;
    if (const auto stored = store.find("firstOpenTime")) {
        bool isReadable = false;
        if (const int* value = std::get_if<int>(&*stored)) {
            firstOpenTime = *value;
            isReadable = true;
        } else if (const std::string* text = std::get_if<std::string>(&*stored)) {
            std::int64_t parsed = 0;
            const char* end = text->data() + text->size();
            const auto result = std::from_chars(text->data(), end, parsed);
            // The number must fill the whole text: "123x" parses as 123 but stops before the end,
            // so it is unreadable. Empty text and values beyond 64 bits fail through ec.
            isReadable = result.ec == std::errc() && result.ptr == end;
            if (isReadable) firstOpenTime = parsed;
        }
        if (!isReadable) {
            engine::log(
                "NetLogTool: the stored firstOpenTime is not a time in seconds; this run's "
                "open time replaces it");
        }
    }
    // Zero stands for absent, so a stored 0 is replaced too. Otherwise the stored time is left
    // untouched, which keeps the first opening fixed across runs.
    if (firstOpenTime != 0) return;
    firstOpenTime = openTime;
    // 2147483647 is the last time stored as an int; 2147483648 goes in as text, which the string
    // branch above reads back.
    if (openTime >= INT_MIN && openTime <= INT_MAX) {
        store.setInt("firstOpenTime", static_cast<int>(openTime));
    } else {
        store.setString("firstOpenTime", std::to_string(openTime));
    }
}

void NetLogTool::init() {}

// --- Reports -----------------------------------------------------------------------------

void NetLogTool::doGet(const char* url) {
    // Checked here because the call below would build a string from the pointer.
    if (!url) {
        engine::log("NetLogTool::doGet: no URL given");
        return;
    }
    // The empty callback drops the answer, so a failed report is neither noticed nor repeated
    // here.
    engine::httpClient().get(url, [](const engine::HttpResponse&) {});
}

void NetLogTool::send(const std::string& pathAndQuery) {
    Settings& s = settings();
    if (s.baseUrl.empty()) {
        // Reports can be frequent, so the missing URL is logged once and later calls return
        // silently.
        if (!s.hasWarnedNoBaseUrl) {
            engine::log("NetLogTool: no statistics server URL is set; reports are not sent");
            s.hasWarnedNoBaseUrl = true;
        }
        return;
    }
    doGet((s.baseUrl + pathAndQuery).c_str());
}

void NetLogTool::adShowed() {
    send("/app/AdShow.php?app_type=" + std::to_string(kAppType) +
         "&virtual_device_id=" + encode(virtualDeviceId) + "&version=" + appVersion());
}

void NetLogTool::adClicked() {
    send("/app/AdClick.php?app_type=" + std::to_string(kAppType) +
         "&virtual_device_id=" + encode(virtualDeviceId) + "&version=" + appVersion());
}

void NetLogTool::logComment(int star, const std::string& comment, const std::string& email) {
    // Comment and email are free text, so they are encoded: an "&" in a comment becomes "%26" and
    // cannot start a new parameter.
    send("/app/comment.php?app_type=" + std::to_string(kAppType) + "&version=" + appVersion() +
         "&star=" + std::to_string(star) + "&comment=" + encode(comment) +
         "&email=" + encode(email));
}

void NetLogTool::logVirtualDevidceID() {
    // Asked for at each call and not kept, unlike the device id read in the constructor.
    const std::string idfa = takeBuffer(getIdfa());
    send("/Device.php?virtual_device_id=" + encode(virtualDeviceId) + "&system_type=" +
         std::to_string(systemType) + "&frame_width=" + formatFloat(frameSize.width) +
         "&frame_height=" + formatFloat(frameSize.height) + "&idfa=" + encode(idfa) +
         "&app_type=" + std::to_string(kAppType));
}

void NetLogTool::updateLogGameTime(bool resetOpenTime) {
    const std::int64_t now = engine::wallClock().nowSeconds();
    // Done before the query is built, so a reset report carries equal open_time and update_time.
    // The new openTime also goes into later logDie reports; firstOpenTime and the event windows do
    // not move.
    if (resetOpenTime) openTime = now;
    send("/GameTimeLog.php?virtual_device_id=" + encode(virtualDeviceId) +
         "&app_type=" + std::to_string(kAppType) + "&open_time=" + std::to_string(openTime) +
         "&update_time=" + std::to_string(now) + "&version=" + appVersion());
}

void NetLogTool::logDie(int dieScore, int roundTime) {
    send("/DieLog.php?virtual_device_id=" + encode(virtualDeviceId) +
         "&app_type=" + std::to_string(kAppType) + "&die_score=" + std::to_string(dieScore) +
         "&open_time=" + std::to_string(openTime) + "&version=" + appVersion() +
         "&round_time=" + std::to_string(roundTime));
}

// --- Milestone counters ------------------------------------------------------------------

void NetLogTool::countUp(const CounterTable& table) {
    // Counted before any window is tested, so the count advances even when no event goes out.
    const int count = countUpStored(table.key);
    const std::int64_t since = secondsSinceFirstOpen();
    for (const Milestones& family : table.families) {
        if (!arrayContain(family.values, count)) continue;
        // The limits are inclusive: at 86400 seconds Day still applies, at 86401 it does not.
        const bool applies = family.window == Window::Total      ? true
                             : family.window == Window::FirstRun ? isFirstLaunch
                             : family.window == Window::Day      ? since <= kDaySeconds
                                                                 : since <= kThreeDaySeconds;
        if (applies) logEvent(eventName(family.format, count).c_str());
    }
}

void NetLogTool::onEventPlayRound() {
    countUp(playRoundTable());
}

void NetLogTool::onEventInterstitial() {
    countUp(interstitialTable());
}

void NetLogTool::onEventRewarded() {
    countUp(rewardedTable());
}

void NetLogTool::onEventPlayTime() {
    countUp(playTimeTable());
}

void NetLogTool::onEventOpenGame() {}

void NetLogTool::onEventFinishedLevel() {
    // This counts calls and takes no level number, so finishing the same level twice moves it by
    // two steps of the count.
    const int count = countUpStored("finishedLevelNum");
    if (arrayContain(finishedLevelValues(), count)) {
        logEvent(eventName("ls_finished_%d_levels_total", count).c_str());
    } else {
        engine::log("not target value will not log...");
    }
    // Runs for each count, milestone or not: the fifth finish sends "ls_finished_5_levels_total"
    // and then "Complete_Level_5", the sixth just "Complete_Level_6".
    logEventOnlyOnece(eventName("Complete_Level_%d", count).c_str());
}

void NetLogTool::logEvent(const char* name) {
    if (!name) {
        engine::log("NetLogTool::logEvent: no event name given");
        return;
    }
    // No memory of earlier events: the same name sent twice goes out twice. logEventOnlyOnece is
    // the variant that remembers.
    logFireBaseEvent(name);
}

void NetLogTool::logLSEvent(const char* name) {
    (void)name;
}

void NetLogTool::logEventOnlyOnece(const char* name) {
    if (!name) {
        engine::log("NetLogTool::logEventOnlyOnece: no event name given");
        return;
    }
    // The event name itself is the store key, so it must differ from the other keys kept there,
    // such as "isFirstLaunch_ntlt".
    if (!keyHasUsed(name)) logFireBaseEvent(name);
}

bool NetLogTool::keyHasUsed(const std::string& key) {
    engine::KeyValueStore& store = engine::keyValueStore();
    const bool isUsed = store.getBool(key, false);
    // Marked before the caller sends its event, so an event lost after this point is not tried
    // again.
    if (!isUsed) store.setBool(key, true);
    return isUsed;
}

bool NetLogTool::arrayContain(const std::set<int>& values, int value) {
    return values.contains(value);
}

// --- Time windows ------------------------------------------------------------------------

std::int64_t NetLogTool::secondsSinceFirstOpen() const {
    // The stored first time may be any 64-bit number, so the difference saturates instead of
    // overflowing. It is negative when the clock stands before the first opening, which the upper
    // limits accept.
    return saturatingSub(engine::wallClock().nowSeconds(), firstOpenTime);
}

bool NetLogTool::isInHours(int n) const {
    // Widened before multiplying: as a 32-bit int the product would overflow from n = 596524.
    return secondsSinceFirstOpen() <= static_cast<std::int64_t>(n) * 3600;
}

bool NetLogTool::isIn24Hours() const {
    // For whole seconds the same as at most 86400, the limit countUp uses for Day.
    return secondsSinceFirstOpen() < kDaySeconds + 1;
}

bool NetLogTool::isIn72Hours() const {
    return secondsSinceFirstOpen() < kThreeDaySeconds + 1;
}

namespace {
// The local time of day of `when`, in seconds since midnight; 0 when it has no local time.
std::int64_t secondOfDay(std::int64_t when) {
    // Local time follows the time zone in force now, not the one at the first opening.
    const auto t = static_cast<time_t>(when);
    tm local{};
    if (!localtime_r(&t, &local)) {
        engine::log("NetLogTool: %lld has no local time; counting from midnight",
                    static_cast<long long>(when));
        // With 0 the calendar-day checks count their days from the first opening itself.
        return 0;
    }
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
}  // namespace

bool NetLogTool::isInZiRanRi(int n) const {
    // Measuring from the midnight before the first opening turns elapsed time into calendar days.
    // Opened at 22:00 (79200) and asked three hours later (10800), the sum is 90000: past 86400,
    // so false for n = 1, but true for n = 2.
    const std::int64_t sinceMidnight =
        saturatingAdd(secondOfDay(firstOpenTime), secondsSinceFirstOpen());
    return sinceMidnight <= static_cast<std::int64_t>(n) * kDaySeconds;
}

bool NetLogTool::isInDiErZiRanRi() const {
    const std::int64_t sinceMidnight =
        saturatingAdd(secondOfDay(firstOpenTime), secondsSinceFirstOpen());
    // The second day runs from 86400 up to but not including 172800, so the 90000 of a 22:00
    // opening three hours on is inside, though far less than a day has passed.
    return sinceMidnight >= kDaySeconds && sinceMidnight < 2 * kDaySeconds;
}
