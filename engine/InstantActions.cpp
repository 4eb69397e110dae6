#include "InstantActions.h"

#include <utility>

#include "Node.h"

namespace engine {

Ptr<CallFunc> CallFunc::create(std::function<void()> function) {
    return Ptr<CallFunc>(new CallFunc(std::move(function)));
}

void CallFunc::update(float) {
    if (!callback) return;
    // The call-back may stop the sequence that holds this action.
    Ptr<CallFunc> keep(this);
    callback();
}

Ptr<RemoveSelf> RemoveSelf::create() {
    return Ptr<RemoveSelf>(new RemoveSelf());
}

void RemoveSelf::update(float) {
    if (!target) return;
    // Clean-up stops the running sequence (and so this action, clearing `target`); the node
    // and this action must outlive that.
    Ptr<RemoveSelf> keep(this);
    Ptr<Node> node(target);
    node->removeFromParent(true);
}

}  // namespace engine
