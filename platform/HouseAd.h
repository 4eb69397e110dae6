// A full-screen "advertisement" for the game itself, shown by the desktop platform side in
// place of a real advertisement service: a panel over everything for a few seconds with a
// countdown and a close button. It swallows every touch while it is up and removes itself
// when it ends; the running scene owns it.
#pragma once

#include <functional>

#include "engine/Label.h"
#include "engine/Node.h"

class HouseAd : public engine::Node {
  public:
    // `onEnd` gets whether the ad ran to its end (false: closed early).
    static engine::Ptr<HouseAd> create(float seconds, std::function<void(bool watched)> onEnd);

    void close(bool watched);  // ends the ad now

    void onEnter() override;
    void onExit() override;

  private:
    HouseAd() = default;
    void build();

    float seconds = 3;
    float left = 3;
    bool isClosed = false;
    std::function<void(bool)> onEnd;
    engine::Label* countdown = nullptr;
};
