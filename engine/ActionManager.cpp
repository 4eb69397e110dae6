/*
 * Keeps a list of started actions, each with a strong reference to its target, and moves them
 * forward once per update. Every removal works in two steps: the entry is marked and its action
 * stopped, then compact() takes marked entries out. While update() runs, compact() does nothing,
 * so indices hold even if an action removes others, and update() sweeps up at its end. Lookups and
 * counts skip marked entries.
 */
#include "ActionManager.h"

#include <algorithm>
#include <utility>

namespace engine {

// The entry goes in before the start, so code run by startWithTarget() already finds the action in
// the list. A null action or target is ignored.
void ActionManager::addAction(Ptr<Action> action, Node* target) {
    if (!action || !target) return;
    entries.push_back({action, Ptr<Node>(target)});
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (auto& entry : entries) {
        if (!entry.isRemoved && entry.action.get() == action) {
            entry.isRemoved = true;
            action->stop();
        }
    }
    compact();
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    // Entries stay put while updating, but their strong reference to the target goes at once
    // only when it is safe, so collect first and release afterwards.
    std::vector<Ptr<Node>> keepAlive;
    for (auto& entry : entries) {
        if (!entry.isRemoved && entry.target.get() == target) {
            entry.isRemoved = true;
            entry.action->stop();
            keepAlive.push_back(entry.target);
        }
    }
    compact();
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    for (auto& entry : entries) {
        if (!entry.isRemoved && entry.target.get() == target && entry.action->getTag() == tag) {
            entry.isRemoved = true;
            entry.action->stop();
            // Only the first match goes: with two actions of tag 7 on the target, the one added
            // earlier is removed and the other stays.
            break;
        }
    }
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const auto& entry : entries) {
        if (!entry.isRemoved && entry.target.get() == target && entry.action->getTag() == tag) {
            return entry.action.get();
        }
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActions(const Node* target) const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(),
                      [&](const auto& e) { return !e.isRemoved && e.target.get() == target; }));
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.isRemoved; }));
}

void ActionManager::update(float dt) {
    isUpdating = true;
    // The count is fixed up front: with 3 entries at the start, one added during the loop gets
    // index 3 and first advances in the next update.
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].isRemoved) continue;
        Node* target = entries[i].target.get();
        if (!target->isRunning() || target->isPaused()) continue;
        // Copies: the action may remove itself, its target or grow `entries`.
        Ptr<Action> action = entries[i].action;
        Ptr<Node> keepTarget = entries[i].target;
        action->advance(dt);
        // advance() may have removed the action already; the second look at the mark keeps stop()
        // from running twice.
        if (!entries[i].isRemoved && action->isDone()) {
            entries[i].isRemoved = true;
            action->stop();
        }
    }
    isUpdating = false;
    compact();
}

void ActionManager::removeAllActions() {
    for (auto& entry : entries) {
        if (!entry.isRemoved) {
            entry.isRemoved = true;
            entry.action->stop();
        }
    }
    compact();
}

void ActionManager::compact() {
    if (isUpdating) return;
    // Move the dead entries out before they release their targets: a target's destructor
    // may call back into this manager.
    std::vector<Entry> dead;
    // The stable partition keeps the start order that update() follows.
    auto live = std::stable_partition(entries.begin(), entries.end(),
                                      [](const Entry& e) { return !e.isRemoved; });
    std::move(live, entries.end(), std::back_inserter(dead));
    entries.erase(live, entries.end());
    dead.clear();
}

}  // namespace engine
