/*
 * Builds the program's settings from environment variables and command-line flags, or from a web
 * page's query string. One table of options holds the checks, and both sources on the desktop go
 * through it: a bad variable is logged and skipped, while a bad flag ends the parse with an error.
 * The query parser turns its settings, apart from the recording, into single flags and hands them
 * to the desktop parser, collecting problems instead of stopping. Defaults are laid down first,
 * then the environment, then the flags, so the later source wins.
 */
#include "DesktopSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GameSettings.h"
#include "engine/Log.h"

namespace {

// The largest screens are 8K; past that a window only eats memory (16384 x 16384 took 2.2 GB).
constexpr int kMaxWindowSide = 8192;

// Seconds as a plain decimal ("20", "7.5"): no sign, exponent or hexadecimal.
std::optional<double> parseSeconds(const std::string& text) {
    // The text is good when digits and at most one point make up its whole length: "7.5" has 2
    // digits and 1 point for 3 characters. "1e5" and "-2" leave a character over, and "." has no
    // digit. ".5" and "5." pass.
    const std::size_t digits =
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t points = std::count(text.begin(), text.end(), '.');
    if (digits == 0 || digits > 15 || points > 1 || digits + points != text.size()) {
        return std::nullopt;
    }
    return std::strtod(text.c_str(), nullptr);
}

// A value as a log line can show it: control characters escaped, so it stays one line.
std::string shown(const std::string& value) {
    std::string text;
    for (char ch : value) {
        // Where char is signed, a byte of a UTF-8 letter is negative and would count as below
        // 0x20. The cast keeps such letters as they are.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\n') {
            text += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            // The longest escape is four characters and the closing zero, such as \x1b.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        } else {
            text += ch;
        }
    }
    return text;
}

// One setting: its flag, its variable (or none), and how a text becomes its value.
struct Option {
    const char* flag;
    // Null for an option that can be given as a flag but not through the environment.
    const char* variable;
    const char* expected;  // what a good value looks like, for the error
    // Returns false to refuse the text. It may have written to the settings by then, so a caller
    // that goes on after a refusal must apply it to a copy.
    std::function<bool(DesktopSettings&, const std::string&)> apply;
};

// To add an option that takes a value, add an entry here, and a line in desktopUsage(), whose text
// is written by hand. Flags without a value are matched in parseDesktopSettings instead.
std::vector<Option> options() {
    return {
        {"--store", "ZELVONIC_STORE", "a file path",
         [](DesktopSettings& s, const std::string& v) {
             s.storeFile = v;
             return !v.empty();
         }},
        {"--stats-url", "ZELVONIC_STATS_URL", "a URL",
         [](DesktopSettings& s, const std::string& v) {
             // An empty text is accepted too, so a flag can clear an address set by the
             // environment.
             s.statsUrl = v;
             return true;
         }},
        {"--store-host", "ZELVONIC_STORE_HOST", "a host name",
         [](DesktopSettings& s, const std::string& v) {
             if (!GameSettings::isPlainHost(v)) return false;
             s.storeHost = v;
             return true;
         }},
        {"--seed", "ZELVONIC_SEED", GameSettings::seedForm,
         [](DesktopSettings& s, const std::string& v) {
             s.seed = GameSettings::parseSeed(v);
             return s.seed.has_value();
         }},
        {"--window-size", "ZELVONIC_WINDOW_SIZE", "WxH up to 8192x8192, e.g. 540x960",
         [](DesktopSettings& s, const std::string& v) {
             s.windowSize = parseWindowSize(v);
             return s.windowSize.has_value();
         }},
        {"--resources", "ZELVONIC_RESOURCES", "a directory",
         [](DesktopSettings& s, const std::string& v) {
             s.resourceDir = v;
             return !v.empty();
         }},
        {"--record", nullptr, "a file path",
         [](DesktopSettings& s, const std::string& v) {
             s.recordFile = v;
             return !v.empty();
         }},
        {"--screenshot", nullptr, "a file path",
         [](DesktopSettings& s, const std::string& v) {
             s.screenshotFile = v;
             return !v.empty();
         }},
        {"--screenshot-after", nullptr, "a number of seconds",
         [](DesktopSettings& s, const std::string& v) {
             const auto seconds = parseSeconds(v);
             if (!seconds) return false;
             // Repeats add up instead of replacing, unlike the other options, and the list is kept
             // in rising order: 20 and then 7.5 gives 7.5, 20. A time given twice stays twice.
             s.screenshotTimes.push_back(*seconds);
             std::sort(s.screenshotTimes.begin(), s.screenshotTimes.end());
             return true;
         }},
    };
}

}  // namespace

std::optional<engine::Size> parseWindowSize(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed. "540x960" gives 540, 'x' and 960; "540x" stops at
    // two, and "540x960p" reaches four because extra catches whatever follows the height, even a
    // space.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 1 ||
        h < 1 || w > kMaxWindowSide || h > kMaxWindowSide) {
        return std::nullopt;
    }
    // Sides up to 8192 are exact as floats.
    return engine::Size{static_cast<float>(w), static_cast<float>(h)};
}

// Returns at the first bad argument with error set, or at --help with isHelp set. In both cases
// the settings hold just what was read so far.
SettingsParse parseDesktopSettings(const std::vector<std::string>& args,
                                   const EnvironmentLookup& environment,
                                   const std::string& defaultResourceDir) {
    SettingsParse result;
    DesktopSettings& s = result.settings;
    s.resourceDir = defaultResourceDir;
    // Has to stay unchanged during the parse, as the flag loop keeps a pointer into it.
    const std::vector<Option> all = options();

    // Environment first, so flags override it.
    for (const Option& option : all) {
        if (!option.variable) continue;
        const char* value = environment(option.variable);
        if (!value) continue;
        // Applied to a copy, because an option may store a value before refusing it. An empty
        // ZELVONIC_STORE, for example, would otherwise wipe the store's path.
        DesktopSettings trial = s;
        if (option.apply(trial, value)) {
            s = trial;
        } else {
            engine::log("zelvonic: ignoring %s='%s': it should be %s", option.variable,
                        shown(value).c_str(), option.expected);
        }
    }
    // The screen is only known once the shell starts: a size from the environment that is too
    // large for it is ignored there, one from a flag stops the game.
    s.isWindowSizeFromEnvironment = s.windowSize.has_value();

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Ends the parse at once, so arguments after it are not checked, while a bad one before it
        // has already returned an error.
        if (arg == "--help" || arg == "-h") {
            result.isHelp = true;
            return result;
        }
        // The three flags without a value are compared whole, so "--no-ads=1" matches none of them
        // and ends as an unknown option.
        if (arg == "--virtual-time") {
            s.isVirtualTime = true;
            continue;
        }
        if (arg == "--no-ads") {
            s.hasHouseAds = false;
            continue;
        }
        if (arg == "--frame-stats") {
            s.showsFrameStats = true;
            continue;
        }
        // "--flag value" and "--flag=value" both work.
        const std::size_t equals = arg.find('=');
        // Cut at the first equals sign, so the value may contain more of them: "--store=a=b" is
        // the file "a=b". With none, find gives npos and the name is the whole argument.
        const std::string name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& candidate : all) {
            if (name == candidate.flag) option = &candidate;
        }
        if (!option) {
            result.error = "unknown option " + arg;
            return result;
        }
        std::string value;
        // Tested by the sign, not by the value's length: "--store=" passes an empty text on to its
        // check and does not swallow the next argument.
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value even if it starts with dashes. The increment keeps
            // the loop from reading it again as a flag.
            value = args[++i];
        } else {
            result.error = name + " needs a value: " + option->expected;
            return result;
        }
        // No copy is needed here, as a refusal ends the parse with an error.
        if (!option->apply(s, value)) {
            result.error = name + " takes " + option->expected + ", not '" + shown(value) + "'";
            return result;
        }
        // The flag has replaced the size, so the mark set after the environment pass no longer
        // holds.
        if (name == "--window-size") s.isWindowSizeFromEnvironment = false;
    }
    return result;
}

namespace {

// One part of a query string as a browser's form decoding reads it.
std::string decodeQueryPart(std::string_view part) {
    // A digit's value, or -1 for any other character, which the caller uses as its test.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string text;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        // A real plus sign has to arrive as "%2B".
        if (c == '+') {
            text += ' ';
        } else if (c == '%' && i + 2 < part.size() && hex(part[i + 1]) >= 0 &&
                   hex(part[i + 2]) >= 0) {
            // For "%41" this is 4 * 16 + 1 = 65, the letter A. A percent sign without two hex
            // digits after it falls to the last branch and stays as written, so "100%" is kept
            // whole.
            text += static_cast<char>(hex(part[i + 1]) * 16 + hex(part[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            text += c;
        }
    }
    return text;
}

// The page's settings: the flag each one is, and whether it takes a value.
struct QueryName {
    const char* name;
    bool hasValue;
};
// Names stand without dashes. Apart from record, each must also be a flag parseDesktopSettings
// knows, and needs its own copying line at the end of parseQuerySettings.
constexpr QueryName kQueryNames[] = {{"seed", true},          {"stats-url", true},
                                     {"store-host", true},    {"no-ads", false},
                                     {"virtual-time", false}, {"record", false}};

}  // namespace

// Reads the query pair by pair. A bad pair adds a line to problems and is skipped, and the rest
// still count; when a name comes twice, the later good value wins.
QueryParse parseQuerySettings(std::string_view query) {
    QueryParse result;
    DesktopSettings& settings = result.settings;
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        // With no further ampersand find gives npos, and the minimum makes the rest of the text
        // the last pair.
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        // For the last pair end + 1 would be one past the size, and remove_prefix must not go
        // beyond it.
        query.remove_prefix(std::min(end + 1, query.size()));
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // Decoded after the split, so an encoded "%26" or "%3D" inside a value is not taken for a
        // separator.
        const std::string name = decodeQueryPart(pair.substr(0, equals));
        const bool hasValue = equals != std::string_view::npos;
        const std::string value = hasValue ? decodeQueryPart(pair.substr(equals + 1)) : "";
        const QueryName* known = nullptr;
        for (const QueryName& candidate : kQueryNames) {
            if (name == candidate.name) known = &candidate;
        }
        if (!known) {
            result.problems.push_back("unknown setting '" + name +
                                      "' (the page takes seed, stats-url, store-host, no-ads, "
                                      "virtual-time and record)");
            continue;
        }
        // "no-ads" and "no-ads=" both switch it on; "no-ads=1" is reported as a problem.
        if (!known->hasValue && !value.empty()) {
            result.problems.push_back(name + " takes no value, not '" + value + "'");
            continue;
        }
        // The page records into a file of its own, which it offers as a download.
        if (name == "record") {
            settings.recordFile = kPageRecordingFile;
            continue;
        }
        // The desktop's own check, one setting at a time, so one bad value spoils no other.
        const SettingsParse one = parseDesktopSettings(
            {"--" + name + (known->hasValue ? "=" + value : "")},
            [](const char*) { return nullptr; }, settings.resourceDir);
        if (!one.error.empty()) {
            // Each error possible here starts with the flag's name, so "--seed takes ..." becomes
            // "seed takes ...".
            result.problems.push_back(one.error.substr(2));  // without the flag's "--"
            continue;
        }
        // One field is copied and not the whole result, which holds defaults everywhere else and
        // would undo the pairs read before.
        if (name == "seed") settings.seed = one.settings.seed;
        if (name == "stats-url") settings.statsUrl = one.settings.statsUrl;
        if (name == "store-host") settings.storeHost = one.settings.storeHost;
        if (name == "no-ads") settings.hasHouseAds = false;
        if (name == "virtual-time") settings.isVirtualTime = true;
    }
    return result;
}

std::string desktopUsage() {
    return "usage: zelvonic [options]\n"
           "Plays Zelvonic in a window; the left mouse button is the finger, and Escape is the\n"
           "phone's back key: it closes the open pop-up or menu, or pauses.\n"
           "Each setting can also come from the environment variable named after it.\n"
           "\n"
           "  --store FILE          the saved game's SQLite file ($ZELVONIC_STORE;\n"
           "                        default $XDG_DATA_HOME/zelvonic/zelvonic.db)\n"
           "  --stats-url URL       the statistics server's base URL ($ZELVONIC_STATS_URL;\n"
           "                        default none: nothing is sent)\n"
           "  --store-host HOST     the host of the store page ($ZELVONIC_STORE_HOST;\n"
           "                        default play.google.com)\n"
           "  --seed N              the random generator's seed ($ZELVONIC_SEED;\n"
           "                        default from the clock, printed at start)\n"
           "  --window-size WxH     the window's size ($ZELVONIC_WINDOW_SIZE;\n"
           "                        default 720x1280 scaled to fit the screen; at most the\n"
           "                        screen's size, and a larger variable is ignored)\n"
           "  --resources DIR       where res/ is found ($ZELVONIC_RESOURCES)\n"
           "  --record FILE         writes the session as a zelvonic-sim script that plays it\n"
           "                        again, frame for frame\n"
           "\n"
           "For tests:\n"
           "  --screenshot FILE     where screenshots go (PNG), each one replacing the last\n"
           "  --screenshot-after S  take one after S seconds of game time (may be repeated)\n"
           "  --virtual-time        every frame advances the game by exactly 1/60 s\n"
           "  --no-ads              no advertisement is ever ready (the headless runner's\n"
           "                        platform side), so a run can be compared with it\n"
           "  --frame-stats         logs the frames drawn and the frames stepped every second\n";
}
