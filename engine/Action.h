// The base of every action: something that changes a node over time. Actions are reference
// counted; the ActionManager owns running ones and keeps their target alive while they run.
//
// Time model: `advance(dt)` moves an action forward and returns the part of dt it did not need
// (zero until it finishes), so sequences and repeats hand exact leftovers to the next step and
// stay frame-rate independent. Finite actions also expose `update(t)` with progress t in 0..1,
// which easing wrappers and containers drive directly.
#pragma once

#include "Ref.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    // Binds the action to its target and resets its progress; called again on every repeat.
    virtual void startWithTarget(Node* newTarget) { target = newTarget; }
    // Moves the action forward by dt seconds; returns the unused part of dt once done.
    virtual float advance(float dt) = 0;
    virtual bool isDone() const = 0;
    // Called once when the action is removed, finished or not.
    virtual void stop() { target = nullptr; }

    Node* getTarget() const { return target; }
    int getTag() const { return tag; }
    void setTag(int value) { tag = value; }

  protected:
    Node* target = nullptr;  // valid while running: the ActionManager holds it

  private:
    int tag = kInvalidTag;
};

// An action of known length; update(t) sets the state at progress t (0 start, 1 end).
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return duration; }
    virtual void update(float t) = 0;

  protected:
    explicit FiniteTimeAction(float seconds) : duration(seconds > 0 ? seconds : 0) {}
    float duration;
};

// An action spread over its duration.
class ActionInterval : public FiniteTimeAction {
  public:
    void startWithTarget(Node* newTarget) override;
    float advance(float dt) override;
    bool isDone() const override { return hasStarted && elapsed >= duration - kEndTolerance; }
    float getElapsed() const { return static_cast<float>(elapsed); }

  protected:
    explicit ActionInterval(float seconds) : FiniteTimeAction(seconds) {}

  private:
    // Frame times summed in float fall short (60 x 1/60 s < 1 s); a microsecond short is the end.
    static constexpr double kEndTolerance = 1e-6;
    double elapsed = 0;
    bool hasStarted = false;
};

// An action that happens at once, in the frame it is reached.
class ActionInstant : public FiniteTimeAction {
  public:
    void startWithTarget(Node* newTarget) override;
    float advance(float dt) override;
    bool isDone() const override { return isFinished; }

  protected:
    ActionInstant() : FiniteTimeAction(0) {}

  private:
    bool isFinished = false;
};

}  // namespace engine
