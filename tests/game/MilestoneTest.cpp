// The milestone counters through the headless application: which analytics events each count
// sends, the 24- and 72-hour windows at their bounds on the virtual wall clock, the first-run
// family, the once-only events, the time-window predicates and the play-time timer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "NetLogTool.h"
#include "engine/WallClock.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

using Strings = std::vector<std::string>;
using Counter = void (NetLogTool::*)();

// The tests put the reporter's counters near a milestone, push them over it directly or by
// playing, and read the result from dump(). Its events are those sent since the dump before, while
// its store shows the current values. So a test dumps once to drop what came earlier, acts, then
// dumps again and checks both. What a run counts as depends on stored keys and the wall clock, so
// store lines go in before the start and the clock moves after it.
class MilestoneTest : public GameFixture {
  protected:
    // Each run is a fresh process, the reporter included.
    void SetUp() override {
        // The reporter is a singleton that outlives a test, so it is dropped before the base
        // set-up can come across the preceding test's instance.
        NetLogTool::resetInstance();
        GameFixture::SetUp();
    }

    // Looked up on every call because some tests reset the instance midway; a reference kept
    // across a reset would not be the current reporter.
    static NetLogTool& reporter() { return *NetLogTool::getInstance(); }

    // Moves the wall clock to `seconds` after the first opening.
    void setSinceFirstOpen(std::int64_t seconds) {
        // The wallclock command takes a step, not a time, so the step is worked out from where the
        // clock stands. Going from 50400 to 50401 is a step of 1, and a target in the past gives a
        // negative step. Call this after the start, once the first opening time is known.
        const std::int64_t target = reporter().getFirstOpenTime() + seconds;
        run("wallclock " + std::to_string(target - engine::wallClock().nowSeconds()));
    }

    // Takes a dump already made, so that a test can check events and store from the same one; a
    // second dump would have lost the events.
    Strings eventsOf(const nlohmann::json& state) { return state["events"].get<Strings>(); }
};

// Every count from 1 on, in the first run within the first day: all families apply.
TEST_F(MilestoneTest, EachCounterSendsItsMilestonesInTheFirstDayOfTheFirstRun) {
    // The map holds just the counts that send something. The last count is one past the highest
    // milestone, so the silence after it is checked too.
    struct Case {
        Counter counter;
        const char* key;
        int last;
        std::map<int, Strings> events;
    };
    // The lists compare in sending order: first run, total, 24 hours, 72 hours. Families have
    // marks of their own, so an open window is not enough: 60 rounds within the first day send the
    // 72-hour event alone.
    const std::vector<Case> cases = {
        {&NetLogTool::onEventPlayRound,
         "game_over_count_nlt",
         61,
         {{5, {"ls_play_5_round_total"}},
          {6, {"ls_play_6_round_fo"}},
          {8, {"ls_play_8_round_fo"}},
          {10, {"ls_play_10_round_fo", "ls_play_10_round_total"}},
          {15, {"ls_play_15_round_fo", "ls_play_15_round_total"}},
          {20,
           {"ls_play_20_round_fo", "ls_play_20_round_total", "ls_play_20_round_in_24_hours",
            "ls_play_20_round_in_72_hours"}},
          {25, {"ls_play_25_round_total"}},
          {30,
           {"ls_play_30_round_total", "ls_play_30_round_in_24_hours",
            "ls_play_30_round_in_72_hours"}},
          {60, {"ls_play_60_round_in_72_hours"}}}},
        {&NetLogTool::onEventInterstitial,
         "interstitialCount",
         51,
         {{3, {"ls_interstitial_3_time_fo"}},
          {5, {"ls_interstitial_5_time_fo", "ls_interstitial_5_time_total"}},
          {10, {"ls_interstitial_10_time_fo", "ls_interstitial_10_time_total"}},
          {12, {"ls_interstitial_12_time_fo"}},
          {15, {"ls_interstitial_15_time_in_24_hours"}},
          {20, {"ls_interstitial_20_time_total", "ls_interstitial_20_time_in_24_hours"}},
          {30, {"ls_interstitial_30_time_in_24_hours", "ls_interstitial_30_time_in_72_hours"}},
          {50, {"ls_interstitial_50_time_in_72_hours"}}}},
        {&NetLogTool::onEventRewarded,
         "rewardedCount",
         21,
         {{3, {"ls_rewarded_3_time_fo"}},
          {5,
           {"ls_rewarded_5_time_fo", "ls_rewarded_5_time_total", "ls_rewarded_5_time_in_24_hours",
            "ls_rewarded_5_time_in_72_hours"}},
          {8, {"ls_rewarded_8_time_total", "ls_rewarded_8_time_in_72_hours"}},
          {10, {"ls_rewarded_10_time_in_72_hours"}},
          {13, {"ls_rewarded_13_time_in_72_hours"}},
          {15, {"ls_rewarded_15_time_total"}},
          {20, {"ls_rewarded_20_time_total"}}}},
        {&NetLogTool::onEventPlayTime,
         "timeMin",
         61,
         {{10, {"ls_play_10_min_fo"}},
          {20, {"ls_play_20_min_total"}},
          {25, {"ls_play_25_min_fo"}},
          {30, {"ls_play_30_min_total"}},
          {60,
           {"ls_play_60_min_total", "ls_play_60_min_in_24_hours", "ls_play_60_min_in_72_hours"}}}},
    };
    // Nothing is stored beforehand, so the first call of a counter must bring its key to 1.
    run("start");
    // The expected lists include first-run events; if this does not hold, stop here instead of
    // failing at many counts.
    ASSERT_TRUE(reporter().isInFirstLaunch());
    for (const Case& c : cases) {
        for (int n = 1; n <= c.last; ++n) {
            (reporter().*c.counter)();
            // One dump per count ties the events to that count; a single dump at the end could not
            // tell an early milestone from a late one.
            const auto state = dump();
            const auto expected = c.events.find(n);
            // A count without an entry must send nothing, as with 7 rounds, between the marks at 6
            // and 8.
            EXPECT_EQ(eventsOf(state), expected == c.events.end() ? Strings{} : expected->second)
                << c.key << " " << n;
            EXPECT_EQ(state["store"][c.key], n) << c.key;
        }
    }
}

// One count onto a milestone of every family, at the window bounds, in the first run or later.
TEST_F(MilestoneTest, TheWindowsEndAfterExactly24And72Hours) {
    // The preset leaves the counter one short of a milestone, so a single call lands on it: 19
    // stored rounds become 20.
    struct Case {
        Counter counter;
        std::string preset;  // store lines before the start
        bool isFirstRun;
        std::int64_t sinceFirstOpen;
        Strings events;
    };
    // Round 20 is a milestone in all four families, so the same preset shows which of them drop
    // out as time passes.
    const std::string round = "store game_over_count_nlt 19";
    // The bounds are inclusive: 86400 s is 24 x 3600 and still counts, 86401 does not, and 259200
    // s is 72 x 3600. The empty lists are milestones whose one family no longer applies:
    // interstitial 50 after 72 hours, and minute 25 in a later run.
    const std::vector<Case> cases = {
        {&NetLogTool::onEventPlayRound,
         round,
         true,
         86400,
         {"ls_play_20_round_fo", "ls_play_20_round_total", "ls_play_20_round_in_24_hours",
          "ls_play_20_round_in_72_hours"}},
        {&NetLogTool::onEventPlayRound,
         round,
         true,
         86401,
         {"ls_play_20_round_fo", "ls_play_20_round_total", "ls_play_20_round_in_72_hours"}},
        {&NetLogTool::onEventPlayRound,
         round,
         false,
         86400,
         {"ls_play_20_round_total", "ls_play_20_round_in_24_hours",
          "ls_play_20_round_in_72_hours"}},
        {&NetLogTool::onEventPlayRound,
         round,
         false,
         259200,
         {"ls_play_20_round_total", "ls_play_20_round_in_72_hours"}},
        {&NetLogTool::onEventPlayRound, round, false, 259201, {"ls_play_20_round_total"}},
        // The device clock set back before the first opening.
        {&NetLogTool::onEventPlayRound,
         round,
         false,
         -3600,
         {"ls_play_20_round_total", "ls_play_20_round_in_24_hours",
          "ls_play_20_round_in_72_hours"}},
        {&NetLogTool::onEventInterstitial,
         "store interstitialCount 29",
         false,
         86400,
         {"ls_interstitial_30_time_in_24_hours", "ls_interstitial_30_time_in_72_hours"}},
        {&NetLogTool::onEventInterstitial,
         "store interstitialCount 29",
         false,
         86401,
         {"ls_interstitial_30_time_in_72_hours"}},
        {&NetLogTool::onEventInterstitial, "store interstitialCount 49", false, 259201, {}},
        {&NetLogTool::onEventRewarded,
         "store rewardedCount 4",
         true,
         259200,
         {"ls_rewarded_5_time_fo", "ls_rewarded_5_time_total", "ls_rewarded_5_time_in_72_hours"}},
        {&NetLogTool::onEventRewarded,
         "store rewardedCount 4",
         false,
         259201,
         {"ls_rewarded_5_time_total"}},
        {&NetLogTool::onEventPlayTime,
         "store timeMin 59",
         false,
         86400,
         {"ls_play_60_min_total", "ls_play_60_min_in_24_hours", "ls_play_60_min_in_72_hours"}},
        {&NetLogTool::onEventPlayTime,
         "store timeMin 59",
         false,
         86401,
         {"ls_play_60_min_total", "ls_play_60_min_in_72_hours"}},
        {&NetLogTool::onEventPlayTime, "store timeMin 24", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset + (c.isFirstRun ? ", first run, " : ", later run, ") +
                     std::to_string(c.sinceFirstOpen));
        NetLogTool::resetInstance();
        makeRunner(7);
        run(c.preset);
        // A fresh store makes a first run, so a later run has to be stored as such before the
        // start.
        if (!c.isFirstRun) run("store isFirstLaunch_ntlt false");
        run("start");
        setSinceFirstOpen(c.sinceFirstOpen);
        // Drops whatever the start sent, leaving the next dump with the events of the one count.
        dump();
        (reporter().*c.counter)();
        EXPECT_EQ(eventsOf(dump()), c.events);
    }
}

TEST_F(MilestoneTest, FinishedGamesSendTheirLevelEventsAndEachCompleteLevelOnce) {
    run("store finishedLevelNum 4\nstore Complete_Level_7 true\nstart");
    // The flag tells whether the log line about a missed target is expected. It goes with the
    // total milestones, not with the level event: level 6 logs the line and still sends
    // Complete_Level_6.
    const std::vector<std::pair<Strings, bool>> steps = {
        {{"ls_finished_5_levels_total", "Complete_Level_5"}, false},
        {{"Complete_Level_6"}, true},
        {{}, true},  // Complete_Level_7 was already sent once
        {{"Complete_Level_8"}, true},
    };
    // Four levels are already stored, so step i finishes level i + 5.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i + 5);
        reporter().onEventFinishedLevel();
        const auto state = dump();
        EXPECT_EQ(eventsOf(state), steps[i].first);
        const bool hasLine = std::find(state["log"].begin(), state["log"].end(),
                                       "not target value will not log...") != state["log"].end();
        EXPECT_EQ(hasLine, steps[i].second);
        EXPECT_EQ(state["store"]["finishedLevelNum"], i + 5);
        EXPECT_EQ(state["store"]["Complete_Level_" + std::to_string(i + 5)], true);
    }
}

TEST_F(MilestoneTest, OnceOnlyEventsAndUsedKeysSurviveARestart) {
    char pattern[] = "/tmp/zelvonic-milestone-XXXXXX";
    // mkstemp writes the unique name into the array, which therefore cannot be a string literal.
    // It also creates and opens the file; the store opens it by path, so the descriptor is closed.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string storeFile = pattern;
    // Both passes use the same file with a new reporter and runner, so what the second one
    // remembers can come from the file alone.
    for (int runCount = 0; runCount < 2; ++runCount) {
        NetLogTool::resetInstance();
        makeRunner(7, storeFile);
        run("start");
        // Asking is what marks the key: the first pass answers false, then true, and the second
        // answers true both times.
        EXPECT_EQ(reporter().keyHasUsed("someSwitch"), runCount > 0);
        EXPECT_TRUE(reporter().keyHasUsed("someSwitch"));
        reporter().logEventOnlyOnece("first_share");
        reporter().logEventOnlyOnece("first_share");
        // A later run never sends first-run milestones.
        reporter().onEventRewarded();
        reporter().onEventRewarded();
        reporter().onEventRewarded();
        const auto state = dump();
        // The rewarded count goes 1, 2, 3 in the first pass and 4, 5, 6 in the second. Passing 5
        // there sends the total and window events but not the first-run one.
        const Strings expected =
            runCount == 0 ? Strings{"first_share", "ls_rewarded_3_time_fo"}
                          : Strings{"ls_rewarded_5_time_total", "ls_rewarded_5_time_in_24_hours",
                                    "ls_rewarded_5_time_in_72_hours"};
        EXPECT_EQ(eventsOf(state), expected);
        EXPECT_EQ(state["store"]["first_share"], true);
        EXPECT_EQ(state["store"]["someSwitch"], true);
    }
    // The runner goes before its store file is removed.
    runner.reset();
    std::remove(storeFile.c_str());
}

// One more than this value would overflow a signed int, which is undefined in C++. The finished
// level still sends its event, under the number where the count stopped.
TEST_F(MilestoneTest, ACounterAtTheTopOfTheIntRangeStaysThere) {
    run("store rewardedCount 2147483647\nstore finishedLevelNum 2147483647\nstart");
    reporter().onEventRewarded();
    reporter().onEventFinishedLevel();
    const auto state = dump();
    EXPECT_EQ(state["store"]["rewardedCount"], 2147483647);
    EXPECT_EQ(state["store"]["finishedLevelNum"], 2147483647);
    EXPECT_EQ(eventsOf(state), Strings{"Complete_Level_2147483647"});
}

// The first opening at 10:00 local time (the runner runs in UTC): the first calendar day ends
// 50400 s later and the second 136800 s later.
TEST_F(MilestoneTest, TheTimeWindowPredicatesAtTheirBounds) {
    // The isIn24 and isIn72 columns must match in24h and in72h in every row. The day2 column
    // covers both calendar days, secondDay the second one alone.
    struct Case {
        std::int64_t since;
        bool in24h, in72h, in600000h, isIn24, isIn72, day1, day2, secondDay;
    };
    // At 50400 the first day still holds and the second has begun, so both are true. At 136800
    // day2 still holds but secondDay has ended: it includes its start and excludes its end.
    const std::vector<Case> cases = {
        {-1, true, true, true, true, true, true, true, false},
        {0, true, true, true, true, true, true, true, false},
        {50400, true, true, true, true, true, true, true, true},
        {50401, true, true, true, true, true, false, true, true},
        {86400, true, true, true, true, true, false, true, true},
        {86401, false, true, true, false, true, false, true, true},
        {136799, false, true, true, false, true, false, true, true},
        {136800, false, true, true, false, true, false, true, false},
        {136801, false, true, true, false, true, false, false, false},
        {259200, false, true, true, false, true, false, false, false},
        {259201, false, false, true, false, false, false, false, false},
    };
    // The first term is a whole number of days, hence midnight UTC, and 36000 s adds the ten
    // hours.
    run("store firstOpenTime " + std::to_string(1767225600 + 36000) + "\nstart");
    NetLogTool& r = reporter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        setSinceFirstOpen(c.since);
        EXPECT_EQ(r.isInHours(24), c.in24h);
        EXPECT_EQ(r.isInHours(72), c.in72h);
        // 600000 x 3600 is 2160000000, above the int maximum of 2147483647; a product that wrapped
        // negative would close the window at once.
        EXPECT_EQ(r.isInHours(600000), c.in600000h);  // past the int range in seconds
        EXPECT_EQ(r.isIn24Hours(), c.isIn24);
        EXPECT_EQ(r.isIn72Hours(), c.isIn72);
        EXPECT_EQ(r.isInZiRanRi(1), c.day1);
        EXPECT_EQ(r.isInZiRanRi(2), c.day2);
        EXPECT_EQ(r.isInDiErZiRanRi(), c.secondDay);
    }
}

TEST_F(MilestoneTest, PlayTimeCountsAMinuteFromTheGameScreensEntrance) {
    // With 9 minutes stored, the first full minute reaches the milestone at 10.
    run("store timeMin 9");
    openGame();
    runner->advance(59.9);
    auto state = dump();
    EXPECT_EQ(state["store"]["timeMin"], 9);
    EXPECT_EQ(eventsOf(state), Strings{});
    // This brings the total to 60.1 s, just past the minute that 59.9 s fell short of.
    runner->advance(0.2);
    state = dump();
    EXPECT_EQ(state["store"]["timeMin"], 10);
    EXPECT_EQ(eventsOf(state), Strings{"ls_play_10_min_fo"});
    // The timer has to repeat: 120.1 s in all make a second minute.
    runner->advance(60);
    EXPECT_EQ(dump()["store"]["timeMin"], 11);
}

TEST_F(MilestoneTest, TheFifthFinishedGameSendsItsMilestones) {
    // Both counters stand at 4, so one lost game must bring each to 5.
    run("store game_over_count_nlt 4\nstore finishedLevelNum 4");
    openGame();
    runner->advance(0.05);
    dump();
    setBoard(std::vector<std::string>(10, "22000000"));
    runner->advance(0.1);
    const auto state = dump();
    ASSERT_EQ(state["gameState"], GAME_OVER);
    Strings milestones;
    for (const std::string& e : eventsOf(state)) {
        // Other events may come with a lost game, so just the milestones are kept. The level event
        // needs a prefix of its own, as it does not begin with ls_.
        if (e.rfind("ls_", 0) == 0 || e.rfind("Complete_", 0) == 0) milestones.push_back(e);
    }
    // The order shows that the round is counted before the finished level.
    EXPECT_EQ(milestones,
              (Strings{"ls_play_5_round_total", "ls_finished_5_levels_total", "Complete_Level_5"}));
    EXPECT_EQ(state["store"]["game_over_count_nlt"], 5);
    EXPECT_EQ(state["store"]["finishedLevelNum"], 5);
}

}  // namespace
