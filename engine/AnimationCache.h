// The process-wide table of named animations, filled by game code at start-up (for example
// the bomb explosions) and read when an animation is played.
//
// Ownership: the cache holds a Ptr to each animation until it is removed or replaced; callers
// get their own Ptr, so an Animate made from a removed animation still plays.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "Animation.h"

namespace engine {

class AnimationCache {
  public:
    static AnimationCache& instance();  // lives for the whole process

    // Adds or replaces; a null animation or an empty name is logged and ignored.
    void addAnimation(Ptr<Animation> animation, const std::string& name);
    // nullptr when there is none by that name (not logged: callers probe).
    Ptr<Animation> getAnimation(const std::string& name) const;
    void removeAnimation(const std::string& name);
    void removeAllAnimations();
    std::size_t getAnimationCount() const { return animations.size(); }

  private:
    std::map<std::string, Ptr<Animation>> animations;
};

}  // namespace engine
