/*
 * Builds an animation's data and keeps bad input out of it: the full create() goes through
 * addSpriteFrame() and setDelayPerUnit(), so null frames and invalid delays are caught there too.
 */
#include "Animation.h"

#include <utility>

#include "Log.h"

namespace engine {

Ptr<Animation> Animation::create() {
    return Ptr<Animation>(new Animation());
}

Ptr<Animation> Animation::create(std::vector<Ptr<SpriteFrame>> frames, float delayPerUnit,
                                 unsigned loops) {
    Ptr<Animation> animation = create();
    for (auto& frame : frames)
        animation->addSpriteFrame(std::move(frame));
    animation->setDelayPerUnit(delayPerUnit);
    animation->setLoops(loops);
    return animation;
}

void Animation::addSpriteFrame(Ptr<SpriteFrame> frame) {
    if (!frame) {
        log("Error: Animation: a null sprite frame is left out");
        return;
    }
    frames.push_back(std::move(frame));
}

void Animation::setDelayPerUnit(float seconds) {
    // Written as a negation because NaN fails this comparison; a plain `seconds < 0` would let it
    // through.
    if (!(seconds >= 0)) {
        log("Error: Animation: delay %g s is not a time; using 0", static_cast<double>(seconds));
        seconds = 0;
    }
    delayPerUnit = seconds;
}

float Animation::getDuration() const {
    // 4 frames at 0.1 s and 2 loops last 0.8 s; no frames or 0 loops give 0.
    return static_cast<float>(frames.size()) * delayPerUnit * static_cast<float>(loops);
}

}  // namespace engine
