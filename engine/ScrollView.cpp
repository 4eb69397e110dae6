/*
 * Shifts an inner container under the view's box, by finger or by call. The touch listener is on
 * the dispatcher from onEnter to onExit; a touch that begins inside the box starts a drag, and
 * each move adds the finger's travel to the container's position. Positions set here go through
 * clamp, which reads both content sizes, so a new size has to be in place before the position is
 * worked out.
 */
#include "ScrollView.h"

#include <algorithm>

#include "Director.h"
#include "TouchDispatcher.h"

namespace engine {

Ptr<ScrollView> ScrollView::create() {
    return make<ScrollView>();
}

ScrollView::ScrollView() : container(Node::create()), listener(TouchListener::create()) {
    setAnchorPoint({0.5f, 0.5f});
    // The arithmetic in clamp takes the container's position as its bottom-left corner, which
    // holds only with this anchor.
    container->setAnchorPoint({0, 0});
    addChild(container);
    listener->onTouchBegan = [this](const Touch& touch) {
        // Holds the view until the handler returns, even if its last other owner lets go
        // meanwhile.
        Ptr<ScrollView> keep(this);
        isDraggingNow = isTouchOn && isRunning() && isVisibleInTree() && hitTest(touch.location);
        return isDraggingNow;
    };
    listener->onTouchMoved = [this](const Touch& touch) {
        Ptr<ScrollView> keep(this);
        // Disabling touch or leaving the scene clears the flag in mid-drag, and later moves of
        // that touch then do nothing.
        if (!isDraggingNow) return;
        // Both points are converted before subtracting, so the content keeps up with the finger in
        // a scaled view: at scale 2, 10 points of travel give a delta of 5.
        Vec2 delta =
            convertToNodeSpace(touch.location) - convertToNodeSpace(touch.previousLocation);
        if (direction == ScrollDirection::Vertical) delta.x = 0;
        if (direction == ScrollDirection::Horizontal) delta.y = 0;
        setInnerContainerPosition(container->getPosition() + delta);
    };
    listener->onTouchEnded = [this](const Touch&) { isDraggingNow = false; };
    listener->onTouchCancelled = [this](const Touch&) { isDraggingNow = false; };
}

ScrollView::~ScrollView() {
    // The handlers capture a plain this, so they are cleared in case the listener is held
    // elsewhere longer than the view lives.
    listener->onTouchBegan = nullptr;
    listener->onTouchMoved = nullptr;
    listener->onTouchEnded = nullptr;
    listener->onTouchCancelled = nullptr;
}

void ScrollView::onEnter() {
    Node::onEnter();
    Director::instance().getTouchDispatcher().addListener(listener, this);
}

void ScrollView::onExit() {
    Director::instance().getTouchDispatcher().removeListener(listener.get());
    isDraggingNow = false;
    Node::onExit();
}

void ScrollView::setDirection(ScrollDirection value) {
    direction = value;
    // The offset reached under the old direction may not be allowed under the new one.
    setInnerContainerPosition(container->getPosition());
}

Vec2 ScrollView::clamp(Vec2 p) const {
    const Size view = getContentSize();
    const Size inner = container->getContentSize();
    // A view 100 wide over content 300 wide gives a range of -200 to 0. The min keeps the lower
    // bound from passing 0 when the content is smaller, as std::clamp requires.
    const float minX = std::min(0.0f, view.width - inner.width);
    const float minY = std::min(0.0f, view.height - inner.height);
    // Along a direction that does not scroll, the container rests at its left or top.
    const float x = direction == ScrollDirection::Vertical ? 0 : std::clamp(p.x, minX, 0.0f);
    // This value lines up the two top edges: heights 100 and 300 give -200.
    const float y = direction == ScrollDirection::Horizontal ? view.height - inner.height
                                                             : std::clamp(p.y, minY, 0.0f);
    return {x, y};
}

void ScrollView::setInnerContainerSize(Size size) {
    const Size view = getContentSize();
    const Size old = container->getContentSize();
    const Vec2 p = container->getPosition();
    const Size inner{std::max(size.width, view.width), std::max(size.height, view.height)};
    // In a view 100 high, content growing from 300 to 500 at y = -200 moves to -200 + 300 - 500 =
    // -400, which still shows the top.
    container->setContentSize(inner);
    // The top edge stays where it was.
    container->setPosition(clamp({p.x, p.y + old.height - inner.height}));
}

void ScrollView::setContentSize(Size size) {
    const Size oldView = getContentSize();
    const Vec2 p = container->getPosition();
    // Measured while both sizes are still the old ones. For a view growing from 100 to 150 over
    // content 300 high at y = -200 the gap is 0, and the new y is 150 - 0 - 300 = -150.
    const float gapToTop = oldView.height - (p.y + container->getContentSize().height);
    Node::setContentSize(size);
    const Size inner = container->getContentSize();
    container->setContentSize(
        {std::max(inner.width, size.width), std::max(inner.height, size.height)});
    container->setPosition(
        clamp({p.x, size.height - gapToTop - container->getContentSize().height}));
}

void ScrollView::setInnerContainerPosition(Vec2 value) {
    container->setPosition(clamp(value));
}

void ScrollView::scrollToTop() {
    const Vec2 p = container->getPosition();
    setInnerContainerPosition({p.x, getContentSize().height - container->getContentSize().height});
}

void ScrollView::scrollToBottom() {
    setInnerContainerPosition({container->getPosition().x, 0});
}

void ScrollView::scrollToLeft() {
    setInnerContainerPosition({0, container->getPosition().y});
}

void ScrollView::scrollToRight() {
    const Vec2 p = container->getPosition();
    setInnerContainerPosition({getContentSize().width - container->getContentSize().width, p.y});
}

void ScrollView::setTouchEnabled(bool value) {
    isTouchOn = value;
    if (!value) isDraggingNow = false;
}

bool ScrollView::hitTest(Vec2 worldPoint) const {
    const Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return false;
    return Rect(Vec2{}, size).containsPoint(convertToNodeSpace(worldPoint));
}

}  // namespace engine
