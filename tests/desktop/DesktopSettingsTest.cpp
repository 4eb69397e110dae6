// The desktop settings: flags, their environment fallbacks, and what bad values do.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DesktopSettings.h"
#include "engine/Log.h"

namespace {

// Runs the parser against a made-up environment and collects what it logs, so the real environment
// and log output play no part. Tests fill `environment` before they call parse().
class DesktopSettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        previousSink = engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
    }
    void TearDown() override { engine::setLogSink(previousSink); }

    SettingsParse parse(const std::vector<std::string>& args) {
        return parseDesktopSettings(
            args,
            [this](const char* name) -> const char* {
                // A null pointer stands for an unset variable, as with getenv. The text returned
                // otherwise belongs to the map, so the map must not change during the parse.
                const auto found = environment.find(name);
                return found == environment.end() ? nullptr : found->second.c_str();
            },
            "/res");
    }

    std::map<std::string, std::string> environment;
    std::vector<std::string> logLines;
    engine::LogSink previousSink;
};

// With no flags and an empty environment, the resource folder is the fallback handed to the
// parser, and the seed and window size stay unset instead of taking a default value.
TEST_F(DesktopSettingsTest, DefaultsNeedNoSetting) {
    const SettingsParse p = parse({});
    ASSERT_EQ(p.error, "");
    EXPECT_FALSE(p.isHelp);
    EXPECT_EQ(p.settings.storeFile, "");
    EXPECT_EQ(p.settings.statsUrl, "");
    EXPECT_EQ(p.settings.storeHost, "play.google.com");
    EXPECT_FALSE(p.settings.seed);
    EXPECT_FALSE(p.settings.windowSize);
    EXPECT_EQ(p.settings.resourceDir, "/res");
    EXPECT_FALSE(p.settings.isVirtualTime);
    EXPECT_FALSE(p.settings.showsFrameStats);
    EXPECT_TRUE(p.settings.screenshotTimes.empty());
}

TEST_F(DesktopSettingsTest, FlagsInBothFormsOverrideTheEnvironment) {
    environment = {{"ZELVONIC_STORE", "/env.db"},          {"ZELVONIC_STATS_URL", "http://env"},
                   {"ZELVONIC_STORE_HOST", "env.example"}, {"ZELVONIC_SEED", "5"},
                   {"ZELVONIC_WINDOW_SIZE", "100x200"},    {"ZELVONIC_RESOURCES", "/env-res"}};
    // The environment alone comes first. This shows that each variable is really read, so the
    // flags below have something to override.
    const SettingsParse fromEnvironment = parse({});
    ASSERT_EQ(fromEnvironment.error, "");
    EXPECT_EQ(fromEnvironment.settings.storeFile, "/env.db");
    EXPECT_EQ(fromEnvironment.settings.statsUrl, "http://env");
    EXPECT_EQ(fromEnvironment.settings.storeHost, "env.example");
    EXPECT_EQ(fromEnvironment.settings.seed, 5u);
    EXPECT_EQ(fromEnvironment.settings.windowSize, (engine::Size{100, 200}));
    EXPECT_TRUE(fromEnvironment.settings.isWindowSizeFromEnvironment);
    EXPECT_EQ(fromEnvironment.settings.resourceDir, "/env-res");

    // The environment above is still in place. The flags mix the two accepted forms, `--name
    // value` and `--name=value`.
    const SettingsParse p =
        parse({"--store", "/flag.db", "--stats-url=http://flag", "--store-host", "flag.example",
               "--seed=4294967295", "--window-size", "540x960", "--resources", "/flag-res",
               "--virtual-time", "--frame-stats", "--screenshot", "/s.png", "--screenshot-after",
               "20", "--screenshot-after=7.5"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.settings.storeFile, "/flag.db");
    EXPECT_EQ(p.settings.statsUrl, "http://flag");
    EXPECT_EQ(p.settings.storeHost, "flag.example");
    // 4294967295 is 2^32 - 1, the largest seed accepted; the bad-flag cases try the next number
    // up.
    EXPECT_EQ(p.settings.seed, 4294967295u);
    EXPECT_EQ(p.settings.windowSize, (engine::Size{540, 960}));
    // The mark follows the source of the size in use, so a size from a flag clears it even though
    // the variable is set too.
    EXPECT_FALSE(p.settings.isWindowSizeFromEnvironment);
    // The limit itself is allowed on both sides; 8193 on one side is refused in the bad-flag
    // cases.
    EXPECT_EQ(parse({"--window-size=8192x8192"}).settings.windowSize, (engine::Size{8192, 8192}));
    EXPECT_EQ(p.settings.resourceDir, "/flag-res");
    EXPECT_TRUE(p.settings.isVirtualTime);
    EXPECT_TRUE(p.settings.showsFrameStats);
    EXPECT_EQ(p.settings.screenshotFile, "/s.png");
    // A repeated flag adds a time instead of replacing the last one, and the times come back in
    // ascending order: 20 then 7.5 gives 7.5, 20.
    EXPECT_EQ(p.settings.screenshotTimes, (std::vector<double>{7.5, 20}));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(DesktopSettingsTest, BadFlagsStopWithAReason) {
    // Several of these would pass a lenient number reader: strtod takes "nan", "0x0", "1e3" and
    // "+2", and strtoul skips the space in " 5". The host cases hold characters that would end or
    // split a host name in a URL or a request header. Each expected text is only a part of the
    // message, so the rest of the wording can change.
    const struct {
        std::vector<std::string> args;
        std::string errorPart;
    } cases[] = {
        {{"--seed", "-1"}, "--seed takes a whole number"},
        {{"--seed", "4294967296"}, "--seed takes"},
        {{"--seed", "12abc"}, "not '12abc'"},
        {{"--seed", " 5"}, "--seed takes"},
        {{"--seed", "+5"}, "--seed takes"},
        {{"--window-size", "0x100"}, "--window-size takes WxH"},
        {{"--window-size", "100x"}, "--window-size takes"},
        {{"--window-size", "100x200x3"}, "--window-size takes"},
        {{"--window-size", "20000x100"}, "--window-size takes"},
        {{"--window-size", "16384x16384"}, "up to 8192x8192"},
        {{"--window-size", "100x8193"}, "--window-size takes"},
        {{"--store-host", "a/b"}, "--store-host takes a host name"},
        {{"--store-host", "play.google.com\nHost: x"}, "--store-host takes a host name"},
        {{"--store-host", "a?b"}, "--store-host takes a host name"},
        {{"--store", ""}, "--store takes a file path"},
        {{"--screenshot-after", "-1"}, "--screenshot-after takes"},
        {{"--screenshot-after", "nan"}, "--screenshot-after takes"},
        {{"--screenshot-after", "0x0"}, "--screenshot-after takes"},
        {{"--screenshot-after", "1e3"}, "--screenshot-after takes"},
        {{"--screenshot-after", "+2"}, "--screenshot-after takes"},
        {{"--seed"}, "--seed needs a value"},
        {{"--fullscreen"}, "unknown option --fullscreen"},
    };
    // EXPECT lets the remaining cases run after a failure, and the flag printed with the error
    // tells which case it was.
    for (const auto& c : cases) {
        const SettingsParse p = parse(c.args);
        EXPECT_NE(p.error.find(c.errorPart), std::string::npos)
            << c.args.front() << ": " << p.error;
    }
}

// Unlike a bad flag, a bad variable does not stop the parse: the setting stays as if the variable
// were unset.
TEST_F(DesktopSettingsTest, ABadEnvironmentValueIsLoggedAndIgnored) {
    environment = {{"ZELVONIC_SEED", "soon"},
                   {"ZELVONIC_WINDOW_SIZE", "big"},
                   {"ZELVONIC_STORE_HOST", "evil\nhost"}};
    // The seed flag overrides the variable, yet the bad variable is still reported, which makes
    // three log lines and not two.
    const SettingsParse p = parse({"--seed", "3"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.settings.seed, 3u);
    EXPECT_FALSE(p.settings.windowSize);
    EXPECT_EQ(p.settings.storeHost, "play.google.com");
    // ASSERT stops the test here on a wrong count, since the lines below index into the list. They
    // also fix the order of the reports: host, seed, window size.
    ASSERT_EQ(logLines.size(), 3u);
    // A value's control characters are shown escaped, so that each problem stays one line.
    EXPECT_NE(logLines[0].find("ZELVONIC_STORE_HOST='evil\\nhost'"), std::string::npos)
        << logLines[0];
    EXPECT_NE(logLines[1].find("ZELVONIC_SEED='soon'"), std::string::npos);
    EXPECT_NE(logLines[2].find("ZELVONIC_WINDOW_SIZE='big'"), std::string::npos);
}

TEST_F(DesktopSettingsTest, HelpWinsAndTheUsageNamesEverySetting) {
    // Help is honoured after other valid flags and also ahead of an unknown one, so a mistake
    // elsewhere on the command line does not hide it.
    EXPECT_TRUE(parse({"--seed", "1", "--help"}).isHelp);
    EXPECT_TRUE(parse({"-h", "--nonsense"}).isHelp);
    const std::string usage = desktopUsage();
    // This list is kept by hand: a new flag or variable is checked against the usage text only
    // once it is added here.
    for (const char* name :
         {"--store", "--stats-url", "--store-host", "--seed", "--window-size", "--resources",
          "ZELVONIC_STORE", "ZELVONIC_STATS_URL", "ZELVONIC_STORE_HOST", "ZELVONIC_SEED",
          "ZELVONIC_WINDOW_SIZE", "ZELVONIC_RESOURCES", "--screenshot", "--virtual-time"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

}  // namespace
