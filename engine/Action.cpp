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
    // A zero-length action counts as done from its start but still owes its end state.
    if (isDone() && duration > 0) return dt;
    elapsed += std::max(0.0f, dt);
    if (duration <= 0) {
        update(1);
        return std::max(0.0f, dt);
    }
    if (!isDone()) {
        update(static_cast<float>(elapsed / duration));
        return 0;
    }
    update(1);
    return static_cast<float>(std::max(0.0, elapsed - duration));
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
