#include "Action.h"

#include <algorithm>

namespace engine {

void ActionInterval::startWithTarget(Node* newTarget) {
    Action::startWithTarget(newTarget);
    elapsed = 0;
    hasStarted = true;
    // The start state is set at once, so a zero-length step shows the first frame.
    update(0);
}

float ActionInterval::advance(float dt) {
    if (isDone()) return dt;
    elapsed += std::max(0.0f, dt);
    if (duration <= 0) {
        update(1);
        return std::max(0.0f, dt);
    }
    update(std::min(1.0f, elapsed / duration));
    return elapsed >= duration ? elapsed - duration : 0.0f;
}

void ActionInstant::startWithTarget(Node* newTarget) {
    Action::startWithTarget(newTarget);
    isFinished = false;
}

float ActionInstant::advance(float dt) {
    if (!isFinished) {
        isFinished = true;
        update(1);
    }
    return std::max(0.0f, dt);
}

}  // namespace engine
