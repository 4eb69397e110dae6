// A sprite-sheet animation: an ordered list of sprite frames shown one after another, each
// for the same delay, played `loops` times. It is only data; Animate plays it on a sprite.
//
// Ownership: reference counted. AnimationCache and the Animate actions made from it hold Ptrs;
// the animation holds its frames (and so their textures).
#pragma once

#include <vector>

#include "Ref.h"
#include "SpriteFrame.h"

namespace engine {

class Animation : public Ref {
  public:
    static Ptr<Animation> create();
    static Ptr<Animation> create(std::vector<Ptr<SpriteFrame>> frames, float delayPerUnit,
                                 unsigned loops = 1);

    // Appends a frame; a null frame is logged and left out.
    void addSpriteFrame(Ptr<SpriteFrame> frame);
    const std::vector<Ptr<SpriteFrame>>& getFrames() const { return frames; }

    float getDelayPerUnit() const { return delayPerUnit; }  // seconds each frame is shown
    void setDelayPerUnit(float seconds);                    // negative or NaN: 0
    unsigned getLoops() const { return loops; }             // 0 plays nothing
    void setLoops(unsigned count) { loops = count; }
    // Whether the sprite gets back the frame it had before, once the animation stops.
    bool getRestoreOriginalFrame() const { return isRestoringOriginalFrame; }
    void setRestoreOriginalFrame(bool value) { isRestoringOriginalFrame = value; }

    // frames × delay × loops.
    float getDuration() const;

  private:
    Animation() = default;

    std::vector<Ptr<SpriteFrame>> frames;
    float delayPerUnit = 0;
    unsigned loops = 1;
    bool isRestoringOriginalFrame = false;
};

}  // namespace engine
