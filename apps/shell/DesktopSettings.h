// The desktop game's settings: command-line flags, each with an environment variable as its
// fallback, and defaults that need no setting at all. Parsed once in main into a plain value
// that the shell copies; nothing else holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"

struct DesktopSettings {
    std::string storeFile;  // empty: engine::defaultStorePath()
    std::string statsUrl;   // empty: no statistics server
    std::string storeHost = "play.google.com";
    std::optional<std::uint32_t> seed;         // none: from the wall clock
    std::optional<engine::Size> windowSize;    // none: the design size fitted to the screen
    bool isWindowSizeFromEnvironment = false;  // ZELVONIC_WINDOW_SIZE, not the flag, set it
    std::string resourceDir;                   // where "res/..." lives
    std::string recordFile;                    // empty: the session is not recorded

    // Test hooks.
    std::string screenshotFile;           // where screenshots go (PNG), each replacing the last
    std::vector<double> screenshotTimes;  // seconds of game time, ascending
    bool isVirtualTime = false;           // every frame steps exactly one interval
    bool hasHouseAds = true;              // false: a platform side whose ads are never ready
    bool showsFrameStats = false;         // logs the frames drawn and stepped every second
};

struct SettingsParse {
    DesktopSettings settings;
    bool isHelp = false;
    std::string error;  // a bad flag: what is wrong; the program should stop
};

// Reads an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// `args` excludes the program name. A bad flag gives `error`; a bad environment value is
// logged and left at its default, since a stale variable should not stop the game.
SettingsParse parseDesktopSettings(const std::vector<std::string>& args,
                                   const EnvironmentLookup& environment,
                                   const std::string& defaultResourceDir);

// The --help text.
std::string desktopUsage();

// "WxH" with both sides whole numbers from 1 to 8192. The shell also refuses a size larger
// than the screen.
std::optional<engine::Size> parseWindowSize(const std::string& text);

// The web page's settings, from its query string ("?seed=7&no-ads&store-host=x"), decoded as
// a browser decodes a form ('+' is a space, "%2F" a slash; a stray '%' stays as it is) and
// checked one by one as the flags are: seed, stats-url, store-host, and the switches no-ads,
// virtual-time and record (which records into kPageRecordingFile), which take no value. A later
// repeat wins, as with flags. An unknown or bad setting is left at its default and described in
// `problems`, so that a stale link still plays.
inline constexpr const char* kPageRecordingFile = "/zelvonic-recording.txt";
struct QueryParse {
    DesktopSettings settings;
    std::vector<std::string> problems;
};
QueryParse parseQuerySettings(std::string_view query);
