/*
 * Draws a horizontal slice of an image, its width set by a percentage. The slice is worked out
 * anew in each draw from the frame, percentage and direction held then, so a change to them shows
 * at the next draw.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "Renderer.h"

namespace engine {

Ptr<ProgressBar> ProgressBar::create() {
    return make<ProgressBar>();
}

Ptr<ProgressBar> ProgressBar::create(const std::string& image, float percent, ImageSource source) {
    auto bar = make<ProgressBar>();
    bar->loadTexture(image, source);
    bar->setPercent(percent);
    return bar;
}

ProgressBar::ProgressBar() {
    setAnchorPoint({0.5f, 0.5f});
}

void ProgressBar::loadTexture(const std::string& image, ImageSource source) {
    frame = loadSpriteFrame(image, source, "ProgressBar");
    setContentSize(frame ? frame->getOriginalSize() : Size{});
}

void ProgressBar::setPercent(float value) {
    // NaN is tested first because std::clamp would hand it back unchanged.
    percent = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100.0f);
}

void ProgressBar::draw(Renderer& renderer, const DrawState& state) {
    if (!frame || percent <= 0) return;
    const Size original = frame->getOriginalSize();
    const float shown = original.width * percent / 100;
    // A 200 wide image at 25 percent shows 50, so right to left starts at 150.
    const float left = direction == ProgressDirection::LeftToRight ? 0 : original.width - shown;
    Quad quad;
    if (makeFrameQuad(*frame, Rect(Vec2{}, getContentSize()), Rect(left, 0, shown, original.height),
                      state.transform, drawColor(state), false, false, quad)) {
        renderer.drawQuad(quad);
    }
}

}  // namespace engine
