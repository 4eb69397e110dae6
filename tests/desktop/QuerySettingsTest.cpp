// The web page's settings from its query string: decoded as a browser decodes a form and
// checked as the desktop's flags are, a bad one left at its default with a clear reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DesktopSettings.h"

namespace {

TEST(QuerySettingsTest, GoodValuesAndTheirDecoding) {
    const struct {
        const char* query;
        std::optional<std::uint32_t> seed;
        std::string statsUrl;
        std::string storeHost;
        bool hasHouseAds;
        bool isVirtualTime;
        bool records = false;
    } cases[] = {
        {"", std::nullopt, "", "play.google.com", true, false},
        {"?", std::nullopt, "", "play.google.com", true, false},
        {"?seed=7&no-ads&virtual-time", 7u, "", "play.google.com", false, true},
        {"seed=4294967295", 4294967295u, "", "play.google.com", true, false},
        // Percent-encoded names and values, '+' a space, lower and upper case hex digits.
        {"?stats-url=http%3A%2F%2F127.0.0.1%3a8080%2Fstats%3Fa%3D1%26b", std::nullopt,
         "http://127.0.0.1:8080/stats?a=1&b", "play.google.com", true, false},
        {"?%73eed=12&store%2Dhost=store.example", 12u, "", "store.example", true, false},
        {"?stats-url=http://x/a+b%2Bc", std::nullopt, "http://x/a b+c", "play.google.com", true,
         false},
        // A stray '%' is kept as it is, as the browser keeps it.
        {"?stats-url=http://x/100%&seed=1", 1u, "http://x/100%", "play.google.com", true, false},
        {"?stats-url=http://x/%zz%4", std::nullopt, "http://x/%zz%4", "play.google.com", true,
         false},
        // A later repeat wins, as a later flag does; empty pairs are skipped.
        {"?seed=1&&seed=2&store-host=a.example&store-host=b.example&", 2u, "", "b.example", true,
         false},
        // Switches with an empty value, and an empty statistics URL (nothing is sent).
        {"?no-ads=&virtual-time=&stats-url=", std::nullopt, "", "play.google.com", false, true},
        // The page records into its own file, which it offers as a download.
        {"?record&seed=3", 3u, "", "play.google.com", true, false, true},
    };
    for (const auto& c : cases) {
        const QueryParse p = parseQuerySettings(c.query);
        EXPECT_TRUE(p.problems.empty()) << c.query << ": " << p.problems.front();
        EXPECT_EQ(p.settings.seed, c.seed) << c.query;
        EXPECT_EQ(p.settings.statsUrl, c.statsUrl) << c.query;
        EXPECT_EQ(p.settings.storeHost, c.storeHost) << c.query;
        EXPECT_EQ(p.settings.hasHouseAds, c.hasHouseAds) << c.query;
        EXPECT_EQ(p.settings.isVirtualTime, c.isVirtualTime) << c.query;
        EXPECT_EQ(p.settings.recordFile, c.records ? kPageRecordingFile : "") << c.query;
    }
}

// Each bad setting is named with what it should be and left at its default; the good ones
// beside it still count.
TEST(QuerySettingsTest, BadValuesAreLeftAtTheirDefaultWithAReason) {
    const struct {
        const char* query;
        std::string problem;
    } cases[] = {
        {"?seed=", "seed takes a whole number from 0 to 4294967295, not ''"},
        {"?seed=-1", "seed takes a whole number from 0 to 4294967295, not '-1'"},
        {"?seed=4294967296", "seed takes a whole number from 0 to 4294967295, not '4294967296'"},
        {"?seed=7x", "seed takes a whole number from 0 to 4294967295, not '7x'"},
        {"?seed=+5", "seed takes a whole number from 0 to 4294967295, not ' 5'"},
        {"?seed", "seed takes a whole number from 0 to 4294967295, not ''"},
        {"?store-host=", "store-host takes a host name, not ''"},
        {"?store-host=evil.example%2Fx", "store-host takes a host name, not 'evil.example/x'"},
        {"?store-host=a+b", "store-host takes a host name, not 'a b'"},
        {"?no-ads=1", "no-ads takes no value, not '1'"},
        {"?virtual-time=no", "virtual-time takes no value, not 'no'"},
        {"?window-size=100x100",
         "unknown setting 'window-size' (the page takes seed, stats-url, store-host, no-ads, "
         "virtual-time and record)"},
        {"?record=yes", "record takes no value, not 'yes'"},
        {"?=3", "unknown setting ''"},
        {"?SEED=3", "unknown setting 'SEED'"},
    };
    for (const auto& c : cases) {
        const QueryParse p = parseQuerySettings(std::string(c.query) + "&no-ads");
        ASSERT_EQ(p.problems.size(), 1u) << c.query;
        EXPECT_EQ(p.problems[0].substr(0, c.problem.size()), c.problem) << c.query;
        EXPECT_FALSE(p.settings.seed) << c.query;
        EXPECT_EQ(p.settings.storeHost, "play.google.com") << c.query;
        EXPECT_EQ(p.settings.isVirtualTime, false) << c.query;
        EXPECT_FALSE(p.settings.hasHouseAds) << c.query << ": the good setting beside it counts";
    }
    // A bad repeat keeps the good value before it.
    const QueryParse p = parseQuerySettings("?seed=3&seed=x&store-host=a.example&store-host=a/b");
    EXPECT_EQ(p.problems.size(), 2u);
    EXPECT_EQ(p.settings.seed, 3u);
    EXPECT_EQ(p.settings.storeHost, "a.example");
}

}  // namespace
