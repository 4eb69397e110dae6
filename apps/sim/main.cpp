// zelvonic-sim: the headless runner. For now it runs the engine on virtual time with an empty
// scene; the game and the script language arrive with the board.
#include <cstdio>

#include "engine/Director.h"
#include "engine/Log.h"

int main() {
    engine::Director& director = engine::Director::instance();
    director.setView(engine::View::create("Zelvonic", {720, 1280}));
    director.setDesignResolutionSize({720, 1280}, engine::ResolutionPolicy::FixedWidth);
    director.runWithScene(engine::Scene::create());
    for (int frame = 0; frame < 60; ++frame)
        director.step(1.0f / 60.0f);
    std::printf("zelvonic-sim: engine ran %llu frames (%.2f s of virtual time)\n",
                static_cast<unsigned long long>(director.getFrameCount()), director.getTotalTime());
    director.reset();
    return 0;
}
