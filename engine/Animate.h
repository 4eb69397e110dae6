// Plays an Animation on a Sprite: an interval action of frames × delay × loops seconds that
// shows frame k during [k × delay, (k + 1) × delay) of each loop. The frame list, delay, loop
// count and restore flag are taken when the action is made; later changes to the Animation
// do not reach it.
//
// Ownership: holds its Animation by Ptr; owned like any action. While running it holds the
// sprite's original frame, which it puts back on stop when the animation asks for that.
// On a target that is not a Sprite it logs one error and does nothing.
#pragma once

#include <vector>

#include "Action.h"
#include "Animation.h"

namespace engine {

class Sprite;

class Animate : public ActionInterval {
  public:
    // A null animation is logged and gives an action of no length that does nothing.
    static Ptr<Animate> create(Ptr<Animation> animation);
    Animation* getAnimation() const { return animation.get(); }

    void startWithTarget(Node* newTarget) override;
    void update(float t) override;
    void stop() override;

  private:
    explicit Animate(Ptr<Animation> source);

    Ptr<Animation> animation;
    std::vector<Ptr<SpriteFrame>> frames;
    unsigned loops = 0;
    bool isRestoringOriginalFrame = false;

    Sprite* sprite = nullptr;  // the target, when it is a sprite
    Ptr<SpriteFrame> originalFrame;
    bool hasReportedTarget = false;
};

}  // namespace engine
