// A bar image (file or sprite frame) shown from one edge up to a percentage: one partial quad.
// The content size follows the image unless setContentSize stretches it. Owned by its parent;
// it holds its frame by Ptr.
#pragma once

#include <string>

#include "Node.h"
#include "Sprite.h"
#include "SpriteFrame.h"

namespace engine {

enum class ProgressDirection {
    LeftToRight,  // fills from the left edge
    RightToLeft,  // fills from the right edge
};

class ProgressBar : public Node {
  public:
    static Ptr<ProgressBar> create();
    static Ptr<ProgressBar> create(const std::string& image, float percent = 0,
                                   ImageSource source = ImageSource::File);
    ProgressBar();

    // Replaces the image; a missing one is logged and the bar draws nothing.
    void loadTexture(const std::string& image, ImageSource source = ImageSource::File);
    SpriteFrame* getSpriteFrame() const { return frame.get(); }
    // Clamped to 0..100; NaN counts as 0.
    void setPercent(float percent);
    float getPercent() const { return percent; }
    void setDirection(ProgressDirection value) { direction = value; }
    ProgressDirection getDirection() const { return direction; }

    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    Ptr<SpriteFrame> frame;
    float percent = 0;
    ProgressDirection direction = ProgressDirection::LeftToRight;
};

}  // namespace engine
