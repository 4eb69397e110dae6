/*
 * Delivers one finger's down, move, up and cancel to listeners tied to scene nodes. A touch-down
 * flattens the running scene into draw order, asks the eligible listeners from the topmost down
 * and keeps those that accept in `claimed`. Later events go to that list alone and never look at
 * the scene again. Handlers may add or remove listeners while an event is delivered, so the loops
 * that call them run over copies.
 */
#include "TouchDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "Director.h"

namespace engine {

void TouchDispatcher::addListener(Ptr<TouchListener> listener, Node* node) {
    if (listener && node) entries.push_back({std::move(listener), node});
}

void TouchDispatcher::removeListener(const TouchListener* listener) {
    std::erase_if(entries, [&](const Entry& e) { return e.listener.get() == listener; });
    std::erase_if(claimed, [&](const auto& l) { return l.get() == listener; });
}

// The pointers are gathered first because removeListener() erases from `entries`, which would
// break a loop still walking it. Removal goes by listener, so one added for two nodes loses both
// entries.
void TouchDispatcher::removeListenersForNode(const Node* node) {
    std::vector<const TouchListener*> gone;
    for (const auto& e : entries) {
        if (e.node == node) gone.push_back(e.listener.get());
    }
    for (const TouchListener* l : gone)
        removeListener(l);
}

void TouchDispatcher::removeAllListeners() {
    entries.clear();
    claimed.clear();
    // A finger still down is forgotten: its moves and its lift are ignored until the next
    // touch-down.
    isActive = false;
}

void TouchDispatcher::collect(Node* node, std::vector<Node*>& drawOrder) const {
    // Same order as Node::visit: negative z children, the node, then the rest.
    const std::vector<Node*> kids = node->getChildrenInDrawOrder();
    // Both loops share `i`, which relies on the children coming sorted by z. With children at -1,
    // 0 and 2 the order is child -1, the node, child 0, child 2.
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i)
        collect(kids[i], drawOrder);
    drawOrder.push_back(node);
    for (; i < kids.size(); ++i)
        collect(kids[i], drawOrder);
}

std::vector<TouchDispatcher::Entry> TouchDispatcher::listenersInPriorityOrder(Node* root) const {
    std::vector<Entry> result;
    if (!root || entries.empty()) return result;
    std::vector<Node*> drawOrder;
    collect(root, drawOrder);
    std::unordered_map<const Node*, std::size_t> rank;
    for (std::size_t i = 0; i < drawOrder.size(); ++i)
        rank[drawOrder[i]] = i;
    // A node that cannot be reached from `root` has no rank and is left out, so the sort below
    // only looks up ranks that exist.
    for (const auto& e : entries) {
        if (e.listener->isEnabled && e.node->isRunning() && !e.node->isPaused() &&
            rank.count(e.node)) {
            result.push_back(e);
        }
    }
    // Topmost first; among listeners of one node, the one added first.
    std::stable_sort(result.begin(), result.end(),
                     [&](const Entry& a, const Entry& b) { return rank[a.node] > rank[b.node]; });
    return result;
}

void TouchDispatcher::touchBegan(Vec2 location) {
    if (isActive) return;
    touch = Touch{location, location, location};
    isActive = true;
    claimed.clear();
    for (const Entry& e : listenersInPriorityOrder(Director::instance().getRunningScene())) {
        // The listener may have been removed by an earlier one's handler.
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const Entry& x) { return x.listener == e.listener; })) {
            continue;
        }
        if (e.listener->onTouchBegan && e.listener->onTouchBegan(touch)) {
            claimed.push_back(e.listener);
            if (e.listener->isSwallowingTouches) break;
        }
    }
}

void TouchDispatcher::touchMoved(Vec2 location) {
    if (!isActive) return;
    touch.previousLocation = touch.location;
    touch.location = location;
    // A handler that removes listeners changes `claimed`; the copy keeps the loop valid and the
    // listeners alive.
    const auto current = claimed;
    for (const auto& l : current) {
        if (l->onTouchMoved) l->onTouchMoved(touch);
    }
}

void TouchDispatcher::finish(void (*pick)(const TouchListener&, const Touch&)) {
    const auto current = claimed;
    // The touch is closed before any handler runs, so a handler sees isTouchActive() as false and
    // may begin a new touch.
    claimed.clear();
    isActive = false;
    for (const auto& l : current)
        pick(*l, touch);
}

void TouchDispatcher::touchEnded(Vec2 location) {
    if (!isActive) return;
    touch.previousLocation = touch.location;
    touch.location = location;
    finish([](const TouchListener& l, const Touch& t) {
        if (l.onTouchEnded) l.onTouchEnded(t);
    });
}

void TouchDispatcher::touchCancelled() {
    if (!isActive) return;
    // A cancel brings no position of its own; listeners get the last one known.
    finish([](const TouchListener& l, const Touch& t) {
        if (l.onTouchCancelled) l.onTouchCancelled(t);
    });
}

}  // namespace engine
