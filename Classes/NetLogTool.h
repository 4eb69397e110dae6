// The statistics reporter: usage reports to the statistics server as fire-and-forget HTTP GETs,
// and the milestone counters that send analytics events through the platform bridge. One per
// process (getInstance), created at launch from the store, the wall clock, the view and the
// platform side in use; it lives until the process ends. Callers keep no pointer to it beyond
// a call. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/Geometry.h"

class NetLogTool {
  public:
    static NetLogTool* getInstance();
    // Forgets the reporter, so that the next getInstance creates it afresh as a new process
    // would: for runners and tests that start several runs in one process.
    static void resetInstance();

    // The statistics server's base URL: scheme and host (and port), no trailing slash; a
    // trailing slash is dropped. Empty, or not an http:// or https:// URL (logged): nothing is
    // sent. Kept apart from the instance, so setting it creates nothing.
    static void setBaseUrl(std::string url);
    static const std::string& getBaseUrl();

    void init();

    // --- Reports to the statistics server ----------------------------------------------------
    void doGet(const char* url);  // hands the GET to the engine's HTTP client; answer ignored
    void adShowed();
    void adClicked();
    void logComment(int star, const std::string& comment, const std::string& email);
    void logVirtualDevidceID();
    void updateLogGameTime(bool resetOpenTime);
    void logDie(int dieScore, int roundTime);

    // --- Milestone counters ------------------------------------------------------------------
    void onEventPlayRound();
    void onEventFinishedLevel();
    void onEventInterstitial();
    void onEventRewarded();
    void onEventPlayTime();
    void onEventOpenGame();

    void logEvent(const char* name);
    void logLSEvent(const char* name);
    void logEventOnlyOnece(const char* name);
    // Whether the bool key was already set; sets it.
    bool keyHasUsed(const std::string& key);
    static bool arrayContain(const std::set<int>& values, int value);

    // --- Time windows since the first opening (wall clock, whole seconds) --------------------
    bool isInHours(int n) const;
    bool isIn24Hours() const;
    bool isIn72Hours() const;
    bool isInZiRanRi(int n) const;  // no later than the end of the n-th calendar day
    bool isInDiErZiRanRi() const;   // on the calendar day after the first opening

    // --- Identity of the device and of this run ----------------------------------------------
    engine::Size getFrameSize() const { return frameSize; }
    const std::string& getVirtualDeviceId() const { return virtualDeviceId; }
    int getSystemType() const { return systemType; }
    std::int64_t getFirstOpenTime() const { return firstOpenTime; }
    std::int64_t getOpenTime() const { return openTime; }
    bool isInFirstLaunch() const { return isFirstLaunch; }

    struct CounterTable;  // a counter key and its milestone families

  private:
    NetLogTool();
    void readFirstOpenTime();
    void send(const std::string& pathAndQuery);
    void countUp(const CounterTable& table);
    std::int64_t secondsSinceFirstOpen() const;

    engine::Size frameSize;
    std::string virtualDeviceId;
    int systemType = 1;
    std::int64_t firstOpenTime = 0;
    std::int64_t openTime = 0;
    bool isFirstLaunch = false;
};
