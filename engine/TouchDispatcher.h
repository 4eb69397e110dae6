// Dispatches one finger at a time to node listeners with scene-graph priority: a node drawn on
// top is asked first (reverse draw order of the running scene). The Director owns the one
// dispatcher; listeners are kept alive here and refer to their node without owning it.
#pragma once

#include <vector>

#include "Node.h"
#include "TouchListener.h"

namespace engine {

class TouchDispatcher {
  public:
    void addListener(Ptr<TouchListener> listener, Node* node);
    void removeListener(const TouchListener* listener);
    void removeListenersForNode(const Node* node);
    void removeAllListeners();

    // Events of the single finger, in world coordinates. A second touch-down while a finger is
    // down is ignored; move, up and cancel without a touch-down are ignored.
    void touchBegan(Vec2 location);
    void touchMoved(Vec2 location);
    void touchEnded(Vec2 location);
    void touchCancelled();
    bool isTouchActive() const { return isActive; }

  private:
    struct Entry {
        Ptr<TouchListener> listener;
        Node* node;
    };
    // Listeners of running nodes under `root`, topmost first.
    std::vector<Entry> listenersInPriorityOrder(Node* root) const;
    void collect(Node* node, std::vector<Node*>& drawOrder) const;
    void finish(void (*pick)(const TouchListener&, const Touch&));

    std::vector<Entry> entries;
    std::vector<Ptr<TouchListener>> claimed;  // listeners that took the current touch
    Touch touch;
    bool isActive = false;
};

}  // namespace engine
