/*
 * Creates scenes that take the Director's window size when they are constructed.
 */
#include "Scene.h"

#include "Director.h"

namespace engine {

Ptr<Scene> Scene::create() {
    return Ptr<Scene>(new Scene());
}

Scene::Scene() {
    setContentSize(Director::instance().getWinSize());
}

}  // namespace engine
