/*
 * Sizes the window by scaling both design sides with one factor, and maps points by the ratio of
 * drawable to window.
 */
#include "WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// Room for title bars and panels that the usable area does not always count.
constexpr float kScreenShare = 0.9f;
constexpr float kSmallestScale = 0.4f;
}  // namespace

engine::Size fitWindowToScreen(engine::Size design, engine::Size usable) {
    // The negated test also catches a NaN side before the divisions below.
    if (!(design.width > 0 && design.height > 0)) return {1, 1};
    if (!(usable.width > 0 && usable.height > 0)) return design;
    // The tighter side decides: 720 x 1280 on 1920 x 1080 gives 2.4 and about 0.76, so the window
    // is about 546 x 972.
    const float scale = std::min({1.0f, kScreenShare * usable.width / design.width,
                                  kScreenShare * usable.height / design.height});
    return {std::max(1.0f, std::floor(design.width * scale)),
            std::max(1.0f, std::floor(design.height * scale))};
}

engine::Size minimumWindowSize(engine::Size design, engine::Size usable) {
    const engine::Size fit = fitWindowToScreen(design, usable);
    // With only 400 usable points of height the fit is about 202 x 360, smaller than 288 x 512, so
    // the fit wins.
    return {std::min(fit.width, std::max(1.0f, std::floor(design.width * kSmallestScale))),
            std::min(fit.height, std::max(1.0f, std::floor(design.height * kSmallestScale)))};
}

bool fitsOnScreen(engine::Size requested, engine::Size screen) {
    if (!(screen.width > 0 && screen.height > 0)) return true;
    return requested.width <= screen.width && requested.height <= screen.height;
}

engine::Vec2 windowToPixels(engine::Vec2 point, engine::Size window, engine::Size drawable) {
    if (!(window.width > 0 && window.height > 0)) return point;
    // Each axis has its own ratio.
    return {point.x * drawable.width / window.width, point.y * drawable.height / window.height};
}
