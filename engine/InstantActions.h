// Actions that happen at once, in the frame they are reached: a call-back and removing the
// target from the scene graph. Mostly used as steps of a Sequence.
//
// Ownership: as every action, owned by the ActionManager while running (or by the container
// that holds it). Both keep themselves and their target alive for the length of their own
// call, so a call-back or removal that ends the running sequence is safe.
#pragma once

#include <functional>

#include "Action.h"

namespace engine {

// Calls a function; an empty one does nothing.
class CallFunc : public ActionInstant {
  public:
    static Ptr<CallFunc> create(std::function<void()> function);
    void update(float t) override;

  private:
    explicit CallFunc(std::function<void()> function) : callback(std::move(function)) {}
    std::function<void()> callback;
};

// Removes the target from its parent with clean-up, which stops all its actions (the running
// sequence included) and timers. If the parent was its only owner the node is destroyed once
// the ActionManager lets go of it, at the end of this action's step.
class RemoveSelf : public ActionInstant {
  public:
    static Ptr<RemoveSelf> create();
    void update(float t) override;

  private:
    RemoveSelf() = default;
};

}  // namespace engine
