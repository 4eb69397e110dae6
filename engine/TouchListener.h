// A single-touch listener attached to a node. The TouchDispatcher offers a new touch to the
// listeners of running nodes from the top of the draw order down; the first whose onTouchBegan
// returns true takes the touch and gets its moved, ended or cancelled events. With
// `isSwallowingTouches` (the default) listeners below it never see that touch.
// Owned by the dispatcher once added; the node it belongs to is not owned.
#pragma once

#include <functional>

#include "Ref.h"
#include "Touch.h"

namespace engine {

class TouchListener : public Ref {
  public:
    static Ptr<TouchListener> create() { return make<TouchListener>(); }

    std::function<bool(const Touch&)> onTouchBegan;  // true: this listener takes the touch
    std::function<void(const Touch&)> onTouchMoved;
    std::function<void(const Touch&)> onTouchEnded;
    std::function<void(const Touch&)> onTouchCancelled;
    bool isSwallowingTouches = true;
    bool isEnabled = true;
};

}  // namespace engine
