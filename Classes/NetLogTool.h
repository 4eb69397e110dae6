// The statistics reporter: usage reports to the statistics server and the milestone counters.
// One per process (getInstance), created at launch; it lives until the process ends.
#pragma once

class NetLogTool {
  public:
    static NetLogTool* getInstance();
    void init();

    // A finished game, counted for the milestone events.
    void onEventPlayRound();
    void onEventFinishedLevel();
    void onEventInterstitial();

    // Advertisement reports from the platform callbacks.
    void adShowed();
    void adClicked();

  private:
    NetLogTool() = default;
};
