// The platform side of the desktop game: it behaves like a real one. The advertisement service
// is ready once it was started, every kind of advertisement is ready, and each one is a house
// ad of a few seconds (HouseAd) that reports being shown and then closed, watched or not, through
// the game's native callbacks. The device id is made once and kept in the store; sharing, the
// leaderboard and analytics events go to the log. The shell owns it for the whole run.
#pragma once

#include <string>

#include "PlatformSide.h"

class DesktopPlatformSide {
  public:
    // `version` is the project's version text. Without house ads no advertisement is ever
    // ready, as in the headless runner (end-to-end tests compare the two).
    DesktopPlatformSide(std::string version, bool hasHouseAds = true);
    void install();

    PlatformSide side;

  private:
    void showHouseAd(int kind);
    void announceLoadedInterstitial(float seconds);
    static std::string storedDeviceId();

    bool isAdShowing = false;
    bool hasHouseAds = true;
};
