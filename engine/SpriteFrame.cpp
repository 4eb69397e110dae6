/*
 * Fills in a new sprite frame from its texture, region and trim data.
 */
#include "SpriteFrame.h"

namespace engine {

Ptr<SpriteFrame> SpriteFrame::create(Ptr<Texture> texture, Rect rect, bool rotated, Vec2 offset,
                                     Size originalSize) {
    auto frame = make<SpriteFrame>();
    frame->texture = std::move(texture);
    frame->rect = rect;
    frame->rotated = rotated;
    frame->offset = offset;
    // Without a positive width the frame counts as untrimmed and takes the region's size.
    frame->originalSize = originalSize.width > 0 ? originalSize : rect.size;
    return frame;
}

}  // namespace engine
