/*
 * Maps names to shared animations in one process-wide table, turning away null animations and
 * empty names before they reach the map, so a null result from a lookup means the name is absent.
 */
#include "AnimationCache.h"

#include <utility>

#include "Log.h"

namespace engine {

AnimationCache& AnimationCache::instance() {
    static AnimationCache cache;
    return cache;
}

void AnimationCache::addAnimation(Ptr<Animation> animation, const std::string& name) {
    if (!animation) {
        log("Error: AnimationCache: null animation for \"%s\" ignored", name.c_str());
        return;
    }
    if (name.empty()) {
        log("Error: AnimationCache: an animation without a name is ignored");
        return;
    }
    animations[name] = std::move(animation);
}

Ptr<Animation> AnimationCache::getAnimation(const std::string& name) const {
    const auto it = animations.find(name);
    return it == animations.end() ? nullptr : it->second;
}

// An unknown name is no error: erase() then does nothing.
void AnimationCache::removeAnimation(const std::string& name) {
    animations.erase(name);
}

void AnimationCache::removeAllAnimations() {
    animations.clear();
}

}  // namespace engine
