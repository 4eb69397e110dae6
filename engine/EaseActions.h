// Easing wrappers: run a finite action (an interval action or a Sequence or Repeat of them)
// over its own duration with the progress bent by a cubic curve.
//
// Ownership: the wrapper owns its inner action and is owned like any action. The inner action
// is driven only through update(t), never advanced on its own.
#pragma once

#include "Action.h"

namespace engine {

class EaseAction : public ActionInterval {
  public:
    void startWithTarget(Node* newTarget) override;
    void update(float t) override;
    void stop() override;
    FiniteTimeAction* getInnerAction() const { return inner.get(); }
    // The curve: eased progress for linear progress t in 0..1, 0 at 0 and 1 at 1.
    virtual float ease(float t) const = 0;

  protected:
    explicit EaseAction(Ptr<FiniteTimeAction> action);

  private:
    Ptr<FiniteTimeAction> inner;
    bool isInnerRunning = false;
    bool isStarting = false;
};

// Slow start: t³.
class EaseCubicIn : public EaseAction {
  public:
    static Ptr<EaseCubicIn> create(Ptr<FiniteTimeAction> action);
    float ease(float t) const override;

  private:
    using EaseAction::EaseAction;
};

// Fast start, slow landing: 1 - (1 - t)³.
class EaseCubicOut : public EaseAction {
  public:
    static Ptr<EaseCubicOut> create(Ptr<FiniteTimeAction> action);
    float ease(float t) const override;

  private:
    using EaseAction::EaseAction;
};

// Slow at both ends: cubic in for the first half, cubic out for the second.
class EaseCubicInOut : public EaseAction {
  public:
    static Ptr<EaseCubicInOut> create(Ptr<FiniteTimeAction> action);
    float ease(float t) const override;

  private:
    using EaseAction::EaseAction;
};

}  // namespace engine
