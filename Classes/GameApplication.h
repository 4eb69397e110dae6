// The application object: the launch sequence, and what happens when the app goes to the
// background and comes back. The shell makes exactly one and drives it.
#pragma once

#include <cstdint>

#include "engine/Application.h"
#include "engine/Geometry.h"

class GameApplication : public engine::Application {
  public:
    ~GameApplication() override;

    void initSurfaceAttributes() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The world the layouts are drawn for, and the resolution the art is made at.
    static constexpr engine::Size designSize{720, 1280};

    // Fits the design resolution to the view's frame size at launch; the Director fits it
    // again, by the same policy, whenever a shell reports a new frame size.
    static void applyResolutionPolicy();

    bool isInBackground = false;
    std::int64_t backgroundTime = 0;
};
