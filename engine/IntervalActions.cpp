#include "IntervalActions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Log.h"
#include "Node.h"

namespace engine {

namespace {

// Step times are floats summed frame by frame, so a boundary at 0.5 s may be reached at
// 0.49999997 s. Anything this close counts as reached: far below one frame, and it keeps
// boundary events in the frame where they belong.
constexpr double kBoundaryTolerance = 1e-6;

std::uint8_t lerpChannel(std::uint8_t from, std::uint8_t to, float t) {
    const float value = static_cast<float>(from) + (static_cast<float>(to) - from) * t;
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Where a container is inside its own duration: t scaled, exactly the end once t reaches 1.
double localTime(float t, float duration) {
    return t >= 1 ? static_cast<double>(duration) : static_cast<double>(t) * duration;
}

float fraction(double now, double begin, double length) {
    return static_cast<float>(std::clamp((now - begin) / length, 0.0, 1.0));
}

}  // namespace

// --- MoveBy, MoveTo ------------------------------------------------------------------------

Ptr<MoveBy> MoveBy::create(float seconds, Vec2 delta) {
    return Ptr<MoveBy>(new MoveBy(seconds, delta));
}

MoveBy::MoveBy(float seconds, Vec2 offset) : ActionInterval(seconds), delta(offset) {}

Ptr<MoveBy> MoveBy::reverse() const {
    return create(duration, -delta);
}

void MoveBy::startWithTarget(Node* newTarget) {
    start = previous = newTarget ? newTarget->getPosition() : Vec2{};
    ActionInterval::startWithTarget(newTarget);
}

void MoveBy::update(float t) {
    if (!target) return;
    // Whatever else moved the node since our last step (another move, a drag) is kept:
    // overlapping relative moves add up instead of overwriting each other.
    start += target->getPosition() - previous;
    previous = start + delta * t;
    target->setPosition(previous);
}

Ptr<MoveTo> MoveTo::create(float seconds, Vec2 end) {
    return Ptr<MoveTo>(new MoveTo(seconds, end));
}

MoveTo::MoveTo(float seconds, Vec2 destination) : ActionInterval(seconds), end(destination) {}

void MoveTo::startWithTarget(Node* newTarget) {
    start = newTarget ? newTarget->getPosition() : Vec2{};
    ActionInterval::startWithTarget(newTarget);
}

void MoveTo::update(float t) {
    if (!target) return;
    // start + (end - start) * 1 need not be `end` in floats.
    target->setPosition(t >= 1 ? end : start + (end - start) * t);
}

// --- Fades and tint ------------------------------------------------------------------------

Ptr<FadeTo> FadeTo::create(float seconds, std::uint8_t opacity) {
    return Ptr<FadeTo>(new FadeTo(seconds, opacity));
}

FadeTo::FadeTo(float seconds, std::uint8_t opacity) : ActionInterval(seconds), to(opacity) {}

void FadeTo::startWithTarget(Node* newTarget) {
    from = newTarget ? newTarget->getOpacity() : 255;
    ActionInterval::startWithTarget(newTarget);
}

void FadeTo::update(float t) {
    if (target) target->setOpacity(lerpChannel(from, to, t));
}

Ptr<FadeIn> FadeIn::create(float seconds) {
    return Ptr<FadeIn>(new FadeIn(seconds));
}

Ptr<FadeOut> FadeOut::create(float seconds) {
    return Ptr<FadeOut>(new FadeOut(seconds));
}

Ptr<TintTo> TintTo::create(float seconds, Color3B color) {
    return Ptr<TintTo>(new TintTo(seconds, color));
}

TintTo::TintTo(float seconds, Color3B color) : ActionInterval(seconds), to(color) {}

void TintTo::startWithTarget(Node* newTarget) {
    from = newTarget ? newTarget->getColor() : Color3B{};
    ActionInterval::startWithTarget(newTarget);
}

void TintTo::update(float t) {
    if (!target) return;
    target->setColor(
        {lerpChannel(from.r, to.r, t), lerpChannel(from.g, to.g, t), lerpChannel(from.b, to.b, t)});
}

Ptr<DelayTime> DelayTime::create(float seconds) {
    return Ptr<DelayTime>(new DelayTime(seconds));
}

// --- Sequence ------------------------------------------------------------------------------

Ptr<Sequence> Sequence::create(std::vector<Ptr<FiniteTimeAction>> actions) {
    const auto nulls = std::erase_if(actions, [](const auto& action) { return !action; });
    if (nulls > 0) log("Error: Sequence: %zu null actions left out", nulls);
    float seconds = 0;
    for (const auto& action : actions)
        seconds += action->getDuration();
    return Ptr<Sequence>(new Sequence(std::move(actions), seconds));
}

Sequence::Sequence(std::vector<Ptr<FiniteTimeAction>> list, float seconds)
    : ActionInterval(seconds), actions(std::move(list)) {
    double end = 0;
    for (const auto& action : actions) {
        end += action->getDuration();
        ends.push_back(end);
    }
}

void Sequence::startWithTarget(Node* newTarget) {
    // A restart while an action is half done ends that one first.
    if (isCurrentStarted && current < actions.size()) actions[current]->stop();
    ++generation;
    current = 0;
    isCurrentStarted = false;
    // The base resets the clock and calls update(0); the first action is started below
    // instead, so no call-back runs inside runAction.
    isStarting = true;
    ActionInterval::startWithTarget(newTarget);
    isStarting = false;
    if (!actions.empty()) {
        isCurrentStarted = true;
        actions[0]->startWithTarget(target);
    }
}

void Sequence::update(float t) {
    if (isStarting || !target) return;
    const std::uint32_t run = generation;
    const double now = localTime(t, duration);
    while (current < actions.size()) {
        FiniteTimeAction* action = actions[current].get();
        if (!isCurrentStarted) {
            isCurrentStarted = true;
            action->startWithTarget(target);
            if (run != generation) return;
        }
        const double begin = current == 0 ? 0.0 : ends[current - 1];
        const double length = ends[current] - begin;
        if (t < 1 && length > 0 && now < ends[current] - kBoundaryTolerance) {
            action->update(fraction(now, begin, length));
            return;
        }
        action->update(1);
        // A call-back or RemoveSelf may have stopped or restarted this sequence.
        if (run != generation) return;
        isCurrentStarted = false;
        ++current;
        action->stop();
    }
}

void Sequence::stop() {
    ++generation;
    if (isCurrentStarted && current < actions.size()) {
        isCurrentStarted = false;
        actions[current]->stop();
    }
    ActionInterval::stop();
}

// --- Repeat --------------------------------------------------------------------------------

Ptr<Repeat> Repeat::create(Ptr<FiniteTimeAction> action, unsigned times) {
    if (!action) log("Error: Repeat: no action to repeat; it does nothing");
    return Ptr<Repeat>(new Repeat(std::move(action), times));
}

Repeat::Repeat(Ptr<FiniteTimeAction> action, unsigned count)
    : ActionInterval(action ? action->getDuration() * static_cast<float>(count) : 0),
      inner(std::move(action)),
      times(inner ? count : 0) {}

void Repeat::startWithTarget(Node* newTarget) {
    if (isInnerRunning) inner->stop();
    ++generation;
    passesDone = 0;
    isInnerRunning = false;
    isStarting = true;
    ActionInterval::startWithTarget(newTarget);
    isStarting = false;
    if (times > 0) {
        isInnerRunning = true;
        inner->startWithTarget(target);
    }
}

void Repeat::update(float t) {
    if (isStarting || !target) return;
    const std::uint32_t run = generation;
    const double pass = inner ? inner->getDuration() : 0.0;
    const double now = localTime(t, duration);
    while (passesDone < times) {
        if (!isInnerRunning) {
            isInnerRunning = true;
            inner->startWithTarget(target);
            if (run != generation) return;
        }
        const double begin = passesDone * pass;
        if (t < 1 && pass > 0 && now < begin + pass - kBoundaryTolerance) {
            inner->update(fraction(now, begin, pass));
            return;
        }
        inner->update(1);
        if (run != generation) return;
        isInnerRunning = false;
        ++passesDone;
        inner->stop();
    }
}

void Repeat::stop() {
    ++generation;
    if (isInnerRunning) {
        isInnerRunning = false;
        inner->stop();
    }
    ActionInterval::stop();
}

// --- RepeatForever -------------------------------------------------------------------------

Ptr<RepeatForever> RepeatForever::create(Ptr<FiniteTimeAction> action) {
    if (!action) log("Error: RepeatForever: no action to repeat; it ends at once");
    return Ptr<RepeatForever>(new RepeatForever(std::move(action)));
}

RepeatForever::RepeatForever(Ptr<FiniteTimeAction> action) : inner(std::move(action)) {}

void RepeatForever::startWithTarget(Node* newTarget) {
    if (isInnerRunning) inner->stop();
    ++generation;
    Action::startWithTarget(newTarget);
    isInnerRunning = false;
    if (inner && target) {
        isInnerRunning = true;
        inner->startWithTarget(target);
    }
}

float RepeatForever::advance(float dt) {
    if (!isInnerRunning) return 0;
    const std::uint32_t run = generation;
    float left = inner->advance(dt);
    if (run != generation || !inner->isDone()) return 0;

    isInnerRunning = false;
    inner->stop();
    isInnerRunning = true;
    inner->startWithTarget(target);
    if (run != generation) return 0;
    // The rest of the frame goes into the new pass, but never so much that it ends too: a
    // zero-length body gets nothing, and a frame longer than a pass drops whole passes.
    const float pass = inner->getDuration();
    if (pass > 0) {
        left = std::fmod(left, pass);
        inner->advance(left);
    }
    return 0;
}

void RepeatForever::stop() {
    ++generation;
    if (isInnerRunning) {
        isInnerRunning = false;
        inner->stop();
    }
    Action::stop();
}

}  // namespace engine
