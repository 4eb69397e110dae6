/*
 * Holds keyed timers and per-frame targets in two lists and walks both once per update, targets
 * first. During a walk, unscheduling only marks a timer as cancelled or blanks a target to null,
 * so the loop's indices stay valid. The outermost update sweeps these leftovers at its end;
 * outside a walk they are erased at once.
 */
#include "Scheduler.h"

#include <algorithm>

#include "Node.h"

namespace engine {

namespace {
// Float frame times add up to a hair under a whole interval (6 × 1/60 < 0.1); this keeps a
// 0.1 s timer on every sixth frame instead of drifting to the seventh.
constexpr double kTolerance = 1e-5;
}  // namespace

// A timer without a node has nothing that could pause it, so it counts as active.
bool Scheduler::isActive(const Node* target) {
    return target == nullptr || (target->isRunning() && !target->isPaused());
}

void Scheduler::schedule(Callback callback, Node* target, std::string key, float interval,
                         unsigned repeat, float delay) {
    // Leaves at most one live timer for a key and target.
    unschedule(key, target);
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->key = std::move(key);
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->repeat = repeat;
    // With no delay the first call comes after one interval. With delay 2 and interval 0.5 the
    // calls come at 2 s, 2.5 s and so on.
    timer->isDelayDone = delay <= 0;
    timers.push_back(std::move(timer));
}

void Scheduler::scheduleUpdate(Node* target) {
    if (!isUpdateScheduled(target)) updateTargets.push_back(target);
}

void Scheduler::unscheduleUpdate(Node* target) {
    std::replace(updateTargets.begin(), updateTargets.end(), target, static_cast<Node*>(nullptr));
    if (!isUpdating) std::erase(updateTargets, nullptr);
}

void Scheduler::unschedule(const std::string& key, const Node* target) {
    for (auto& timer : timers) {
        if (!timer->isCancelled && timer->target == target && timer->key == key) {
            timer->isCancelled = true;
        }
    }
    if (!isUpdating) std::erase_if(timers, [](const auto& t) { return t->isCancelled; });
}

void Scheduler::unscheduleAllForTarget(const Node* target) {
    for (auto& timer : timers) {
        if (timer->target == target) timer->isCancelled = true;
    }
    std::replace(updateTargets.begin(), updateTargets.end(), const_cast<Node*>(target),
                 static_cast<Node*>(nullptr));
    if (!isUpdating) {
        std::erase_if(timers, [](const auto& t) { return t->isCancelled; });
        std::erase(updateTargets, nullptr);
    }
}

void Scheduler::unscheduleAll() {
    for (auto& timer : timers)
        timer->isCancelled = true;
    std::fill(updateTargets.begin(), updateTargets.end(), nullptr);
    if (!isUpdating) {
        timers.clear();
        updateTargets.clear();
    }
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const {
    return std::any_of(timers.begin(), timers.end(), [&](const auto& t) {
        return !t->isCancelled && t->target == target && t->key == key;
    });
}

bool Scheduler::isUpdateScheduled(const Node* target) const {
    return std::find(updateTargets.begin(), updateTargets.end(), target) != updateTargets.end();
}

std::size_t Scheduler::timerCount() const {
    // Timers cancelled during a walk stay in the list until the sweep, so they are left out here.
    return static_cast<std::size_t>(
        std::count_if(timers.begin(), timers.end(), [](const auto& t) { return !t->isCancelled; }));
}

bool Scheduler::runTimer(Timer& timer, float dt) {
    timer.elapsed += dt;
    if (!timer.isDelayDone) {
        if (timer.elapsed + kTolerance < timer.delay) return false;
        // Time past the delay counts towards the first interval: 1.02 s against a delay of 1 s
        // leaves 0.02 s. The max covers a delay met only through the tolerance, where the
        // difference is just below zero.
        timer.elapsed = std::max(0.0, timer.elapsed - timer.delay);
        timer.isDelayDone = true;
    } else {
        // With interval 0.1 and 0.35 s elapsed, 0.25 s would remain and is cut to 0.1 s, so the
        // timer fires now and again next frame, and the rest is dropped. Interval 0 passes on
        // every frame.
        if (timer.elapsed + kTolerance < timer.interval) return false;
        // One call per frame at most; a long frame does not set off a burst of catch-up calls.
        timer.elapsed = std::clamp(timer.elapsed - timer.interval, 0.0, timer.interval);
    }
    ++timer.timesFired;
    // The count already includes this call, so repeat 0 fires once and repeat 2 fires three times.
    const bool isLast = timer.repeat != kRepeatForever && timer.timesFired > timer.repeat;
    // Keep the callback alive even if it unschedules or replaces its own timer.
    const Callback callback = timer.callback;
    // Set before the call, so the last callback already finds its key free and may schedule it
    // again.
    if (isLast) timer.isCancelled = true;
    // The callback gets the nominal interval, not the time that really passed; only a timer with
    // interval 0 gets the frame's dt.
    callback(static_cast<float>(timer.interval > 0 ? timer.interval : dt));
    return isLast;
}

void Scheduler::update(float dt) {
    // The old value is restored at the end, so an update called from within a callback does not
    // sweep the lists the outer one is still walking.
    const bool wasUpdating = std::exchange(isUpdating, true);

    // Per-frame updates first; targets added during this frame start on the next one.
    const std::size_t updateCount = updateTargets.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        Node* target = updateTargets[i];
        if (target && isActive(target)) target->update(dt);
    }

    // Counted after the per-frame updates, so a timer scheduled in one of them already runs this
    // frame, while one scheduled by a timer callback waits for the next.
    const std::size_t timerCountAtStart = timers.size();
    for (std::size_t i = 0; i < timerCountAtStart; ++i) {
        // Copied, because a callback that schedules a timer can make the vector grow and would
        // leave a reference into it dangling.
        std::shared_ptr<Timer> timer = timers[i];
        // Skipped timers gain no elapsed time, so a paused node's timers resume where they stood.
        if (timer->isCancelled || !isActive(timer->target)) continue;
        runTimer(*timer, dt);
    }

    isUpdating = wasUpdating;
    if (!isUpdating) {
        std::erase_if(timers, [](const auto& t) { return t->isCancelled; });
        std::erase(updateTargets, nullptr);
    }
}

}  // namespace engine
