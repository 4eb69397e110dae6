// Actions spread over time: moves, fades, tints and waits, and the containers that chain
// (Sequence) and repeat (Repeat, RepeatForever) other actions.
//
// Ownership: `create` hands out the first Ptr; `node->runAction(...)` gives it to the
// ActionManager, which owns it while it runs. A container owns its inner actions. An action
// object runs on one target at a time: build a second one for a second node.
//
// Sequence and Repeat work through update(t) alone (the inherited advance keeps the time), so
// they behave the same alone and inside an ease wrapper; RepeatForever advances its body.
// Inner actions are started when they are reached, so a MoveBy inside a Sequence moves from
// where the node is at that moment. Instant actions inside a container run in the frame their
// time is reached; none runs inside runAction itself. update(t) expects t to rise during one
// run, as every ease here does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Action.h"
#include "Color.h"
#include "Geometry.h"

namespace engine {

// Moves the target by `delta` from where it is when the action starts. Relative moves stack:
// two running at once move the target by both deltas.
class MoveBy : public ActionInterval {
  public:
    static Ptr<MoveBy> create(float seconds, Vec2 delta);
    // The opposite move of the same length (a fresh action).
    Ptr<MoveBy> reverse() const;

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

  private:
    MoveBy(float seconds, Vec2 offset);
    Vec2 start;
    Vec2 previous;  // where this move last put the target
    Vec2 delta;
};

// Moves the target to `end` from where it is when the action starts; the last frame puts it
// exactly there.
class MoveTo : public ActionInterval {
  public:
    static Ptr<MoveTo> create(float seconds, Vec2 end);

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

  private:
    MoveTo(float seconds, Vec2 destination);
    Vec2 start;
    Vec2 end;
};

// Changes the target's own opacity (0..255) from its value at start to `opacity`.
class FadeTo : public ActionInterval {
  public:
    static Ptr<FadeTo> create(float seconds, std::uint8_t opacity);

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

  protected:
    FadeTo(float seconds, std::uint8_t opacity);

  private:
    std::uint8_t from = 255;
    std::uint8_t to;
};

// FadeTo 255.
class FadeIn : public FadeTo {
  public:
    static Ptr<FadeIn> create(float seconds);

  private:
    explicit FadeIn(float seconds) : FadeTo(seconds, 255) {}
};

// FadeTo 0.
class FadeOut : public FadeTo {
  public:
    static Ptr<FadeOut> create(float seconds);

  private:
    explicit FadeOut(float seconds) : FadeTo(seconds, 0) {}
};

// Changes the target's own tint, channel by channel, to `color`.
class TintTo : public ActionInterval {
  public:
    static Ptr<TintTo> create(float seconds, Color3B color);

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;

  private:
    TintTo(float seconds, Color3B color);
    Color3B from;
    Color3B to;
};

// Waits; useful inside a Sequence.
class DelayTime : public ActionInterval {
  public:
    static Ptr<DelayTime> create(float seconds);
    void update(float) override {}

  private:
    explicit DelayTime(float seconds) : ActionInterval(seconds) {}
};

// Runs finite actions one after another. Each one starts when the previous one ends, in the
// same frame, with the rest of that frame's time; null entries are logged and left out.
class Sequence : public ActionInterval {
  public:
    static Ptr<Sequence> create(std::vector<Ptr<FiniteTimeAction>> actions);
    template <class... Actions>
    static Ptr<Sequence> create(const Ptr<Actions>&... actions) {
        return create(std::vector<Ptr<FiniteTimeAction>>{Ptr<FiniteTimeAction>(actions)...});
    }

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;
    void stop() override;
    std::size_t getActionCount() const { return actions.size(); }

  private:
    Sequence(std::vector<Ptr<FiniteTimeAction>> list, float seconds);

    std::vector<Ptr<FiniteTimeAction>> actions;
    std::vector<double> ends;  // when each action ends, in seconds from the start
    std::size_t current = 0;   // the first action not yet finished
    bool isCurrentStarted = false;
    bool isStarting = false;
    std::uint32_t generation = 0;  // changes on start and stop, so a callback that stops us
                                   // is noticed right after it returns
};

// Runs a finite action `times` times in a row; each pass starts afresh where the last ended.
class Repeat : public ActionInterval {
  public:
    static Ptr<Repeat> create(Ptr<FiniteTimeAction> action, unsigned times);

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;
    void stop() override;
    unsigned getTimes() const { return times; }

  private:
    Repeat(Ptr<FiniteTimeAction> action, unsigned count);

    Ptr<FiniteTimeAction> inner;
    unsigned times;
    unsigned passesDone = 0;
    bool isInnerRunning = false;
    bool isStarting = false;
    std::uint32_t generation = 0;
};

// Runs a finite action again and again until stopped. At most one pass ends per frame: the
// time left over goes into the next pass (less one whole pass when a frame is very long), and
// a body of zero length runs once per frame.
class RepeatForever : public Action {
  public:
    static Ptr<RepeatForever> create(Ptr<FiniteTimeAction> action);

    void startWithTarget(Node* newTarget) override;
    float advance(float dt) override;
    bool isDone() const override { return !inner; }  // only an empty one ends
    void stop() override;

  private:
    explicit RepeatForever(Ptr<FiniteTimeAction> action);

    Ptr<FiniteTimeAction> inner;
    bool isInnerRunning = false;
    std::uint32_t generation = 0;
};

}  // namespace engine
