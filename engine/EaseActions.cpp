/*
 * Wraps a finite action and feeds it bent progress: each update passes the linear progress through
 * the subclass's curve and drives the inner action with the result. The inner action is started
 * after the base class has started and is stopped with the wrapper. A wrapper made without an
 * inner action gets a duration of 0 and drives nothing.
 */
#include "EaseActions.h"

#include <utility>

#include "Log.h"

namespace engine {

EaseAction::EaseAction(Ptr<FiniteTimeAction> action)
    : ActionInterval(action ? action->getDuration() : 0), inner(std::move(action)) {}

void EaseAction::startWithTarget(Node* newTarget) {
    // A restart with no stop in between must end the inner run first, or it would be started twice
    // in a row.
    if (isInnerRunning) inner->stop();
    isInnerRunning = false;
    // The inner action shows its own start state when started; the base's update(0) would
    // only repeat that (or, for a Sequence, run its leading call-backs inside runAction).
    isStarting = true;
    ActionInterval::startWithTarget(newTarget);
    isStarting = false;
    if (inner && target) {
        isInnerRunning = true;
        inner->startWithTarget(target);
    }
}

void EaseAction::update(float t) {
    if (isStarting || !isInnerRunning) return;
    inner->update(ease(t));
}

void EaseAction::stop() {
    if (isInnerRunning) {
        isInnerRunning = false;
        inner->stop();
    }
    ActionInterval::stop();
}

namespace {
void reportMissing(const Ptr<FiniteTimeAction>& action, const char* name) {
    if (!action) log("Error: %s: no action to ease; it does nothing", name);
}
}  // namespace

Ptr<EaseCubicIn> EaseCubicIn::create(Ptr<FiniteTimeAction> action) {
    reportMissing(action, "EaseCubicIn");
    return Ptr<EaseCubicIn>(new EaseCubicIn(std::move(action)));
}

float EaseCubicIn::ease(float t) const {
    return t * t * t;
}

Ptr<EaseCubicOut> EaseCubicOut::create(Ptr<FiniteTimeAction> action) {
    reportMissing(action, "EaseCubicOut");
    return Ptr<EaseCubicOut>(new EaseCubicOut(std::move(action)));
}

float EaseCubicOut::ease(float t) const {
    const float u = 1 - t;
    return 1 - u * u * u;
}

Ptr<EaseCubicInOut> EaseCubicInOut::create(Ptr<FiniteTimeAction> action) {
    reportMissing(action, "EaseCubicInOut");
    return Ptr<EaseCubicInOut>(new EaseCubicInOut(std::move(action)));
}

float EaseCubicInOut::ease(float t) const {
    // The halves meet at 0.5: t = 0.25 gives 4 * 0.015625 = 0.0625, and t = 0.75 gives u = 0.5 and
    // 1 - 0.125 / 2 = 0.9375.
    if (t < 0.5f) return 4 * t * t * t;
    const float u = 2 - 2 * t;
    return 1 - u * u * u / 2;
}

}  // namespace engine
