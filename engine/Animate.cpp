/*
 * Turns the progress of an interval action into a frame index and puts that frame on a sprite. The
 * constructor copies the frame list and settings, the start finds the sprite and notes its frame,
 * each update picks a frame, and stop can put the noted one back.
 */
#include "Animate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Log.h"
#include "Sprite.h"

namespace engine {

namespace {
// Progress lands on a frame boundary only up to float error; this much of a frame early
// still counts as the next frame.
constexpr double kFrameTolerance = 1e-4;
}  // namespace

Ptr<Animate> Animate::create(Ptr<Animation> animation) {
    if (!animation) log("Error: Animate: no animation given; it does nothing");
    return Ptr<Animate>(new Animate(std::move(animation)));
}

// The base is initialised before the members, so the duration is read from `source` before it is
// moved away.
Animate::Animate(Ptr<Animation> source)
    : ActionInterval(source ? source->getDuration() : 0), animation(std::move(source)) {
    if (!animation) return;
    frames = animation->getFrames();
    loops = animation->getLoops();
    isRestoringOriginalFrame = animation->getRestoreOriginalFrame();
}

void Animate::startWithTarget(Node* newTarget) {
    sprite = dynamic_cast<Sprite*>(newTarget);
    if (!sprite && newTarget && !hasReportedTarget) {
        hasReportedTarget = true;
        log("Error: Animate: target \"%s\" is not a sprite; the animation does nothing",
            newTarget->getName().c_str());
    }
    // Must come before the base start, whose update(0) already replaces the sprite's frame.
    originalFrame = sprite ? Ptr<SpriteFrame>(sprite->getSpriteFrame()) : nullptr;
    ActionInterval::startWithTarget(newTarget);  // shows the first frame
}

void Animate::update(float t) {
    if (!sprite || frames.empty() || loops == 0) return;
    const std::size_t total = frames.size() * loops;
    const double unit =
        std::floor(static_cast<double>(t) * static_cast<double>(total) + kFrameTolerance);
    // With 4 frames and 2 loops, t = 0.625 gives step 5, frame 1. At t = 1 step 8 is cut to 7, the
    // last frame. The early return on no frames or loops keeps total - 1 from wrapping.
    const std::size_t index =
        std::min(static_cast<std::size_t>(std::max(0.0, unit)), total - 1) % frames.size();
    SpriteFrame* frame = frames[index].get();
    if (sprite->getSpriteFrame() != frame) sprite->setSpriteFrame(frame);
}

void Animate::stop() {
    if (sprite && isRestoringOriginalFrame) sprite->setSpriteFrame(originalFrame.get());
    sprite = nullptr;
    originalFrame.reset();
    ActionInterval::stop();
}

}  // namespace engine
