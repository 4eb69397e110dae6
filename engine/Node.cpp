/*
 * Keeps a tree in which a parent owns its children and each child points back with a plain
 * pointer. Setters only mark the transform or the parent's draw order stale, and the next reader
 * rebuilds it. Entering, exiting and cleanup pass from a node down to its children, and each pass
 * walks a copy of the list because those calls may change it. Actions and timers are not stored
 * here but handed to the Director's managers with the node as their target. Drawing goes down the
 * tree too, each node combining its parent's state with its own.
 */
#include "Node.h"

#include <algorithm>

#include "ActionManager.h"
#include "Director.h"
#include "Log.h"
#include "TouchDispatcher.h"

namespace engine {

namespace {
// One counter serves all nodes, so a child that is removed and added again gets a higher number
// and is drawn after siblings of equal z.
std::uint64_t nextOrderOfArrival() {
    static std::uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Ptr<Node> Node::create() {
    return Ptr<Node>(new Node());
}

Node::Node() = default;

// The scheduler and the touch dispatcher were given this node's address, so its entries must go
// before it does. Children with other owners outlive this node, and their back pointers are
// cleared so that they don't dangle. Neither onExit nor cleanup is called from here.
Node::~Node() {
    Director& director = Director::instance();
    director.getScheduler().unscheduleAllForTarget(this);
    director.getTouchDispatcher().removeListenersForNode(this);
    for (auto& child : children)
        child->parent = nullptr;
}

// --- Children ----------------------------------------------------------------------------

void Node::addChild(Ptr<Node> child) {
    // A null child is dropped without a report, since its z order has to be read first.
    if (child) addChild(child, child->localZOrder);
}

void Node::addChild(Ptr<Node> child, int z) {
    insertChild(std::move(child), z);
}

void Node::addChild(Ptr<Node> child, int z, std::string childName) {
    if (!child) return;
    // Set before the insertion, because insertChild may call onEnter, which can then already read
    // the name.
    child->name = std::move(childName);
    insertChild(std::move(child), z);
}

void Node::addChild(Ptr<Node> child, int z, int childTag) {
    if (!child) return;
    child->tag = childTag;
    insertChild(std::move(child), z);
}

void Node::insertChild(Ptr<Node> child, int z) {
    if (!assertReport(child != nullptr, "child must not be nullptr")) return;
    if (!assertReport(child->parent == nullptr, "child already has a parent")) return;
    if (!assertReport(child.get() != this, "a node cannot be its own child")) return;
    child->localZOrder = z;
    child->orderOfArrival = nextOrderOfArrival();
    child->parent = this;
    // Taken before the move below empties `child`; the onEnter call still needs the pointer.
    Node* added = child.get();
    children.push_back(std::move(child));
    isDrawOrderDirty = true;
    // Comes last, so that onEnter finds the node linked to its parent and present in the list.
    // Under a parent that is not running, the child enters later, with the parent's own onEnter.
    if (running) added->onEnter();
}

void Node::detachChild(std::size_t index, bool cleanup) {
    // Hold the child until it is fully detached: it may be its own last owner.
    Ptr<Node> child = children[index];
    // The parent pointer is still set during onExit and cleanup, so both can reach the rest of the
    // tree.
    if (child->running) child->onExit();
    if (cleanup) child->cleanup();
    child->parent = nullptr;
    // onExit or cleanup may have changed the list; find the child again.
    auto it = std::find(children.begin(), children.end(), child);
    // Nothing is left to erase when one of those calls has already removed the child itself.
    if (it != children.end()) children.erase(it);
    isDrawOrderDirty = true;
}

void Node::removeChild(Node* child, bool cleanup) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == child) {
            detachChild(i, cleanup);
            return;
        }
    }
}

void Node::removeAllChildren(bool cleanup) {
    // The list is read afresh on each round, so children that an onExit adds or removes are
    // accounted for. Taking the last one first spares the erase from shifting the others.
    while (!children.empty())
        detachChild(children.size() - 1, cleanup);
}

void Node::removeFromParent(bool cleanup) {
    // If the parent was the last owner, the node is destroyed during this call, so nothing here
    // touches it afterwards.
    if (parent) parent->removeChild(this, cleanup);
}

Node* Node::getChildByName(std::string_view childName) const {
    // Searches direct children only, in the order they were added, and the first match wins when
    // names repeat.
    for (const auto& child : children) {
        if (child->name == childName) return child.get();
    }
    return nullptr;
}

Node* Node::getChildByTag(int childTag) const {
    for (const auto& child : children) {
        if (child->tag == childTag) return child.get();
    }
    return nullptr;
}

Node* Node::getChildByPath(std::string_view path) const {
    const Node* node = this;
    while (node && !path.empty()) {
        const auto slash = path.find('/');
        // With "panel/title" the first round finds "panel" among this node's children and the
        // second finds "title" under that. A name that is not found makes `node` null and ends the
        // loop.
        node = node->getChildByName(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    // An empty path never leaves this node and gives nullptr, not the node itself.
    return const_cast<Node*>(node == this ? nullptr : node);
}

void Node::sortChildrenIfNeeded() const {
    if (!isDrawOrderDirty) return;
    drawOrder.clear();
    drawOrder.reserve(children.size());
    for (const auto& child : children)
        drawOrder.push_back(child.get());
    // Arrival numbers are unique, so no two children compare equal and the result is definite
    // although std::sort is not stable. Children with z 1, 0, 0 and arrivals 5, 6, 7 come out as
    // 6, 7, 5.
    std::sort(drawOrder.begin(), drawOrder.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder != b->localZOrder) return a->localZOrder < b->localZOrder;
        return a->orderOfArrival < b->orderOfArrival;
    });
    isDrawOrderDirty = false;
}

std::vector<Node*> Node::getChildrenInDrawOrder() const {
    sortChildrenIfNeeded();
    return drawOrder;
}

void Node::setLocalZOrder(int z) {
    if (z == localZOrder) return;
    localZOrder = z;
    // The sorted list belongs to the parent, so the parent's flag is the one to set. The arrival
    // number stays, so the node keeps its place by age among its new equals.
    if (parent) parent->isDrawOrderDirty = true;
}

// --- Geometry ----------------------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    position = p;
    isTransformDirty = true;
}

void Node::setAnchorPoint(Vec2 anchor) {
    anchorPoint = anchor;
    isTransformDirty = true;
}

Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the content size: (0.5, 0.5) on a 200 by 100 node is the point
    // (100, 50). This is why a new content size also makes the transform stale.
    return {anchorPoint.x * contentSize.width, anchorPoint.y * contentSize.height};
}

void Node::setContentSize(Size size) {
    contentSize = size;
    isTransformDirty = true;
}

void Node::setScale(float s) {
    setScale(s, s);
}

void Node::setScale(float sx, float sy) {
    scaleX = sx;
    scaleY = sy;
    isTransformDirty = true;
}

void Node::setScaleX(float sx) {
    setScale(sx, scaleY);
}
void Node::setScaleY(float sy) {
    setScale(scaleX, sy);
}

void Node::setRotation(float degrees) {
    rotation = degrees;
    isTransformDirty = true;
}

AffineTransform Node::getNodeToParentTransform() const {
    if (isTransformDirty) {
        const Vec2 anchor = getAnchorPointInPoints();
        // Equals the full product below with the rotation left out: x position 100, anchor point
        // 20 and scale 2 give a translation of 100 - 40 = 60.
        if (rotation == 0) {
            // The common case, without the trigonometry.
            localTransform = {scaleX,
                              0,
                              0,
                              scaleY,
                              position.x - anchor.x * scaleX,
                              position.y - anchor.y * scaleY};
        } else {
            // The rightmost factor applies first: the anchor point is moved to the origin, scaled
            // and rotated about it, then placed at the position. Another order would turn the node
            // about a different point.
            localTransform = AffineTransform::translation(position.x, position.y) *
                             AffineTransform::rotation(rotation) *
                             AffineTransform::scaling(scaleX, scaleY) *
                             AffineTransform::translation(-anchor.x, -anchor.y);
        }
        isTransformDirty = false;
    }
    return localTransform;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor multiplies from the left, so its transform applies after those below it. The
    // product is not cached; every call walks up to the root.
    for (const Node* p = parent; p; p = p->parent)
        t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Rect Node::getBoundingBox() const {
    // The box is in the parent's coordinates, not the world's.
    return getNodeToParentTransform().apply(Rect(Vec2{}, contentSize));
}

// --- Appearance --------------------------------------------------------------------------

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent) {
        if (!n->visible) return false;
    }
    return true;
}

std::uint8_t Node::getDisplayedOpacity() const {
    // Held in a wider type because the product of two opacities does not fit in eight bits. Each
    // step rounds down: 128 under a parent of 128 gives 16384 / 255 = 64.
    unsigned value = opacity;
    for (const Node* p = parent; p; p = p->parent)
        value = value * p->opacity / 255;
    return static_cast<std::uint8_t>(value);
}

Color3B Node::getDisplayedColor() const {
    Color3B value = color;
    for (const Node* p = parent; p; p = p->parent)
        value = multiply(value, p->color);
    return value;
}

// --- Life --------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children are entered, so that a child added by one of their onEnter calls is
    // entered by insertChild at once.
    running = true;
    // Copy: a child's onEnter may add or remove siblings.
    std::vector<Ptr<Node>> current = children;
    for (auto& child : current) {
        // Skips a sibling that an earlier onEnter has removed or has already entered, so none is
        // entered twice.
        if (child->parent == this && !child->running) child->onEnter();
    }
}

void Node::onExit() {
    // Cleared first, so that a child added while the others are leaving is not entered.
    running = false;
    std::vector<Ptr<Node>> current = children;
    for (auto& child : current) {
        if (child->running) child->onExit();
    }
}

void Node::cleanup() {
    // Drops the actions and timers of the whole subtree, whether or not it is running. Touch
    // listeners are left alone here and go in the destructor.
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<Ptr<Node>> current = children;
    for (auto& child : current)
        child->cleanup();
}

// --- Actions -----------------------------------------------------------------------------

Action* Node::runAction(Ptr<Action> action) {
    if (!assertReport(action != nullptr, "action must not be nullptr")) return nullptr;
    // Taken before the action is moved away. The caller gets a plain pointer that does not keep
    // the action alive.
    Action* raw = action.get();
    Director::instance().getActionManager().addAction(std::move(action), this);
    return raw;
}

void Node::stopAllActions() {
    Director::instance().getActionManager().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // An action running on another node is left untouched.
    if (action && action->getTarget() == this) {
        Director::instance().getActionManager().removeAction(action);
    }
}

void Node::stopActionByTag(int actionTag) {
    Director::instance().getActionManager().removeActionByTag(actionTag, this);
}

Action* Node::getActionByTag(int actionTag) const {
    return Director::instance().getActionManager().getActionByTag(actionTag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return Director::instance().getActionManager().getNumberOfRunningActions(this);
}

// --- Timers ------------------------------------------------------------------------------

void Node::schedule(TimerCallback callback, float interval, std::string key) {
    schedule(std::move(callback), interval, Scheduler::kRepeatForever, 0, std::move(key));
}

void Node::schedule(TimerCallback callback, float interval, unsigned repeat, float delay,
                    std::string key) {
    Director::instance().getScheduler().schedule(std::move(callback), this, std::move(key),
                                                 interval, repeat, delay);
}

void Node::scheduleOnce(TimerCallback callback, float delay, std::string key) {
    // A one-shot is a timer that fires once after its delay; a zero delay fires next frame.
    Director::instance().getScheduler().schedule(std::move(callback), this, std::move(key), 0, 0,
                                                 delay);
}

void Node::unschedule(const std::string& key) {
    Director::instance().getScheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().getScheduler().isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    Director::instance().getScheduler().unscheduleAllForTarget(this);
}

void Node::scheduleUpdate() {
    Director::instance().getScheduler().scheduleUpdate(this);
}

void Node::unscheduleUpdate() {
    Director::instance().getScheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

// --- Drawing -----------------------------------------------------------------------------

namespace {
std::vector<Node*> visitOrder;  // the children of every node being visited, innermost last
}  // namespace

void Node::visit(Renderer& renderer, const DrawState& parentState) {
    // A hidden node leaves before anything is computed, which hides its whole subtree as well.
    if (!visible) return;
    DrawState state;
    state.transform = parentState.transform * getNodeToParentTransform();
    state.opacity = static_cast<std::uint8_t>(unsigned{opacity} * parentState.opacity / 255);
    state.color = multiply(color, parentState.color);

    // Must come before the copy below, which would otherwise take a stale order.
    sortChildrenIfNeeded();
    // A copy of the children, so that drawing is not disturbed if a child list changes during
    // the pass. Every node's copy is kept on one stack, a nested pass's above its parent's, so
    // that a frame allocates nothing for them; indices, as a nested pass may move the stack.
    const std::size_t first = visitOrder.size();
    visitOrder.insert(visitOrder.end(), drawOrder.begin(), drawOrder.end());
    // Fixed before any child is visited. Nested visits add entries above this index and take them
    // off again, so the range from `first` to `end` stays this node's own.
    const std::size_t end = visitOrder.size();
    std::size_t i = first;
    // The list is sorted by z, so one index serves both loops: with children at -1, 0 and 2, the
    // one at -1 is drawn first, then this node, then 0 and 2 on top.
    for (; i < end && visitOrder[i]->localZOrder < 0; ++i)
        visitOrder[i]->visit(renderer, state);
    draw(renderer, state);
    for (; i < end; ++i)
        visitOrder[i]->visit(renderer, state);
    // Gives the stack back at the length it was found, which the parent's loop relies on.
    visitOrder.resize(first);
}

// A plain node draws nothing itself; it only groups and places its children.
void Node::draw(Renderer&, const DrawState&) {}

}  // namespace engine
