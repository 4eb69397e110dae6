// Settings the shells hand to the game (command-line flags with environment fallbacks).
// Plain values, set once at start-up before the game runs; the game only reads them.
#pragma once

#include <string>

struct GameSettings {
    // The host of the app's store page, e.g. "play.google.com".
    std::string storeHost = "play.google.com";

    static GameSettings& current() {
        static GameSettings settings;
        return settings;
    }
};
