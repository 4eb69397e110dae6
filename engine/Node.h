// The scene-graph node: a named, tagged, z-ordered element with a 2D transform, visibility,
// cascading opacity and tint, children, actions and timers.
//
// Ownership: nodes are reference counted (Ptr<Node>). A parent owns its children; the running
// scene is owned by the Director; a running action owns its target. Everything else (game lists,
// fields pointing at layout nodes) holds plain non-owning Node* views. Removing a node with
// clean-up stops its actions and timers (and those of its children); a node's destructor also
// drops its timers and touch listeners, so nothing refers to a dead node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Color.h"
#include "Geometry.h"
#include "Ref.h"
#include "Scheduler.h"

namespace engine {

class Action;
class Renderer;

// What a parent passes down while drawing.
struct DrawState {
    AffineTransform transform;   // node space to world space
    std::uint8_t opacity = 255;  // displayed opacity
    Color3B color;               // displayed tint
};

class Node : public Ref {
  public:
    static Ptr<Node> create();
    Node();
    ~Node() override;

    // --- Identity --------------------------------------------------------------------------
    const std::string& getName() const { return name; }
    void setName(std::string value) { name = std::move(value); }
    int getTag() const { return tag; }
    void setTag(int value) { tag = value; }

    // --- Children --------------------------------------------------------------------------
    void addChild(Ptr<Node> child);
    void addChild(Ptr<Node> child, int localZOrder);
    void addChild(Ptr<Node> child, int localZOrder, std::string childName);
    void addChild(Ptr<Node> child, int localZOrder, int childTag);
    // Detaches `child`; with clean-up its actions and timers (and its children's) stop.
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getParent() const { return parent; }
    // In order of addition (not draw order).
    const std::vector<Ptr<Node>>& getChildren() const { return children; }
    std::size_t getChildrenCount() const { return children.size(); }
    Node* getChildByName(std::string_view childName) const;
    Node* getChildByTag(int childTag) const;
    // "a/b/c": the child "c" of the child "b" of the child "a"; nullptr if any step is missing.
    Node* getChildByPath(std::string_view path) const;
    template <class T>
    T* getChildByPath(std::string_view path) const {
        return dynamic_cast<T*>(getChildByPath(path));
    }
    // Children sorted by local z-order, then order of addition: the draw and touch order.
    std::vector<Node*> getChildrenInDrawOrder() const;

    // --- Order -----------------------------------------------------------------------------
    int getLocalZOrder() const { return localZOrder; }
    void setLocalZOrder(int z);
    std::uint64_t getOrderOfArrival() const { return orderOfArrival; }

    // --- Geometry --------------------------------------------------------------------------
    Vec2 getPosition() const { return position; }
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    void setPositionX(float x) { setPosition(Vec2{x, position.y}); }
    void setPositionY(float y) { setPosition(Vec2{position.x, y}); }
    void move(Vec2 delta) { setPosition(position + delta); }
    // The point of the content (0..1 of its size) that sits at the position.
    Vec2 getAnchorPoint() const { return anchorPoint; }
    void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPointInPoints() const;
    Size getContentSize() const { return contentSize; }
    virtual void setContentSize(Size size);
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    float getScale() const { return scaleX; }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float sx);
    void setScaleY(float sy);  // negative values mirror
    float getRotation() const { return rotation; }
    void setRotation(float degrees);  // clockwise

    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // --- Appearance ------------------------------------------------------------------------
    bool isVisible() const { return visible; }
    virtual void setVisible(bool value) { visible = value; }
    // Visible itself and through all its ancestors.
    bool isVisibleInTree() const;
    std::uint8_t getOpacity() const { return opacity; }
    virtual void setOpacity(std::uint8_t value) { opacity = value; }
    // Own opacity times every ancestor's (opacity always cascades).
    std::uint8_t getDisplayedOpacity() const;
    Color3B getColor() const { return color; }
    virtual void setColor(Color3B value) { color = value; }
    // Own tint times every ancestor's (tint always cascades).
    Color3B getDisplayedColor() const;

    // --- Life ------------------------------------------------------------------------------
    // True while the node is part of the running scene.
    bool isRunning() const { return running; }
    virtual void onEnter();
    virtual void onExit();
    // Stops the actions and timers of this node and all its descendants.
    virtual void cleanup();
    // Paused nodes keep their actions and timers but do not advance them.
    void pause() { paused = true; }
    void resume() { paused = false; }
    bool isPaused() const { return paused; }

    // --- Actions ---------------------------------------------------------------------------
    Action* runAction(Ptr<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int actionTag);
    Action* getActionByTag(int actionTag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- Timers ----------------------------------------------------------------------------
    using TimerCallback = Scheduler::Callback;
    // Repeating: every `interval` seconds, first after `delay` (if positive), forever unless
    // `repeat` is given (then 1 + repeat calls). The same key replaces a pending timer.
    void schedule(TimerCallback callback, float interval, std::string key);
    void schedule(TimerCallback callback, float interval, unsigned repeat, float delay,
                  std::string key);
    // Once, after `delay` seconds. The same key replaces a pending timer.
    void scheduleOnce(TimerCallback callback, float delay, std::string key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Per-frame: update(dt) is called every frame while the node runs.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);

    // --- Drawing ---------------------------------------------------------------------------
    // Draws this node and its visible children in z-order: negative z first, then itself.
    void visit(Renderer& renderer, const DrawState& parentState);
    // Emits this node's own quads; `state` already includes its transform, opacity and tint.
    virtual void draw(Renderer& renderer, const DrawState& state);

  private:
    void insertChild(Ptr<Node> child, int z);
    void sortChildrenIfNeeded() const;
    void detachChild(std::size_t index, bool cleanup);

    std::string name;
    int tag = -1;
    int localZOrder = 0;
    std::uint64_t orderOfArrival = 0;

    Vec2 position;
    Vec2 anchorPoint;
    Size contentSize;
    float scaleX = 1;
    float scaleY = 1;
    float rotation = 0;
    mutable AffineTransform localTransform;
    mutable bool isTransformDirty = true;

    bool visible = true;
    std::uint8_t opacity = 255;
    Color3B color;

    bool running = false;
    bool paused = false;

    Node* parent = nullptr;
    std::vector<Ptr<Node>> children;
    mutable std::vector<Node*> drawOrder;  // cached, rebuilt when children or z change
    mutable bool isDrawOrderDirty = true;
};

}  // namespace engine
