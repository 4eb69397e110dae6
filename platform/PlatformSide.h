// The stand-in for the app's platform side in headless and desktop runs: it answers every
// static call the bridge makes (advertisements, identity, sharing, leaderboard, analytics)
// through the engine's in-process registry. Its answers are plain fields that a runner script
// or a shell sets; the analytics events it receives are kept for inspection.
// The shell owns it and keeps it alive as long as the StaticCalls it installed.
#pragma once

#include <functional>
#include <string>
#include <vector>

class PlatformSide {
  public:
    struct Answers {
        bool isSdkReady = true;
        bool isInterstitialReady = false;
        bool isBackgroundReady = false;
        bool isRewardedReady = false;
        std::string deviceId = "sim-device";
        std::string idfa = "sim-idfa";
        std::string version = "1.0.0";
        std::string rateText = "Do you like Zelvonic? Rate us!";
    };

    // Installs a StaticCalls over a registry answering from this object.
    void install();

    Answers answers;
    std::vector<std::string> events;  // analytics event names, in order

    // What a live platform side does beyond answering; empty in scripted runs.
    std::function<void()> onInitAdSdk;
    std::function<void(int kind)> onShowAd;  // 2 interstitial, 3 background, 4 rewarded
    std::function<void(const std::string& what)> onNotice;  // share, leaderboard, analytics
    // A live platform side's own sharing and leaderboard, in place of the notice when set.
    std::function<void(int score)> onShare;
    std::function<void(int best)> onSubmitScore;  // at the end of every game
    std::function<void()> onShowLeaderboard;
};
