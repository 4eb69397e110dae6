// A minimal scroll view: an inner container node (anchor (0, 0)) that a finger drags inside
// the view's box, kept within bounds (no clipping, no inertia, no bounce). Content goes into
// getInnerContainer(), not into the view itself. Owned by its parent; it owns the container,
// and its touch listener is on the Director's dispatcher while it is in the running scene.
//
// Positions are the container's bottom-left corner in the view's node space: (0, 0) shows the
// container's bottom-left, (0, height - innerHeight) its top. A new view shows the top.
#pragma once

#include "Node.h"
#include "TouchListener.h"

namespace engine {

enum class ScrollDirection { Vertical, Horizontal, Both };

class ScrollView : public Node {
  public:
    static Ptr<ScrollView> create();
    ScrollView();
    ~ScrollView() override;

    void setDirection(ScrollDirection value);
    ScrollDirection getDirection() const { return direction; }
    Node* getInnerContainer() const { return container.get(); }
    // At least the view's size in each direction; keeps the top-left corner in place.
    void setInnerContainerSize(Size size);
    Size getInnerContainerSize() const { return container->getContentSize(); }
    // Clamped to the scrollable range.
    void setInnerContainerPosition(Vec2 value);
    Vec2 getInnerContainerPosition() const { return container->getPosition(); }
    void scrollToTop();
    void scrollToBottom();
    void scrollToLeft();
    void scrollToRight();
    void setTouchEnabled(bool value);
    bool isTouchEnabled() const { return isTouchOn; }
    bool isDragging() const { return isDraggingNow; }

    // Resizing the view keeps the container's top-left corner on screen and in bounds.
    void setContentSize(Size size) override;
    void onEnter() override;
    void onExit() override;

  private:
    Vec2 clamp(Vec2 position) const;
    bool hitTest(Vec2 worldPoint) const;

    Ptr<Node> container;
    Ptr<TouchListener> listener;
    ScrollDirection direction = ScrollDirection::Vertical;
    bool isTouchOn = true;
    bool isDraggingNow = false;
};

}  // namespace engine
