// Runs the actions of all nodes, once per frame from Director::step. The Director owns the one
// ActionManager; each running action is held here together with a strong reference to its
// target, so a running node whose only owner is its animation lives until the animation ends.
// A node taken out of the scene without clean-up keeps its (paused) actions, and they keep it,
// until it comes back, is cleaned up or the Director is reset.
#pragma once

#include <cstddef>
#include <vector>

#include "Action.h"
#include "Node.h"

namespace engine {

class ActionManager {
  public:
    // Starts `action` on `target` (startWithTarget is called at once).
    void addAction(Ptr<Action> action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    void removeActionByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActions(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    // Advances the actions of running, unpaused targets in the order they were started.
    void update(float dt);
    void removeAllActions();

  private:
    struct Entry {
        Ptr<Action> action;
        Ptr<Node> target;
        bool isRemoved = false;
    };
    void compact();

    std::vector<Entry> entries;
    bool isUpdating = false;
};

}  // namespace engine
